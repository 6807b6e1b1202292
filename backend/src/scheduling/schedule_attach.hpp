#pragma once
//! The schedules' share of the service: the schedule routes and the schedule timer's start and stop.

#include "core/service/assembly.hpp"
#include "scheduling/schedule_service.hpp"

namespace zorvel::scheduling {

/// Group schedule; start steps start_scheduler and autostart_default_radio_playlist; stop steps
/// stop_scheduler and clear_scheduled_class_marks.
void attach_schedules(core::Assembly& assembly, std::shared_ptr<db::Engine> engine,
                      std::shared_ptr<ScheduleService> service);

}  // namespace zorvel::scheduling
