#include "scheduling/schedule_attach.hpp"

#include "core/service/loop_hop.hpp"
#include "scheduling/schedule_routes.hpp"

namespace zorvel::scheduling {

using core::StepThread;

void attach_schedules(core::Assembly& assembly, std::shared_ptr<db::Engine> engine,
                      std::shared_ptr<ScheduleService> service) {
    add_schedule_routes(assembly.group("schedule"), std::move(engine), service);

    // The timer belongs to the loop; what it is armed with, and the classes to take up, come from
    // the database on the workers.
    assembly.on_start("start_scheduler", StepThread::workers, [service] {
        const auto schedules = service->load_active_schedules();
        core::call_on_loop(service->executor(), [&] { service->arm_timer(schedules); });
        service->take_up_cut_off_classes();
    });
    assembly.on_start("autostart_default_radio_playlist", StepThread::workers,
                      [service] { service->autostart_default_radio_playlist(); });
    assembly.on_stop("stop_scheduler", StepThread::loop, [service] { service->stop_timer(); });
    assembly.on_stop("clear_scheduled_class_marks", StepThread::workers, [service] { service->clear_class_marks(); });
}

}  // namespace zorvel::scheduling
