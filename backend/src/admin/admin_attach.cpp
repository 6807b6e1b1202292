/*
 * Wires administration into the service: routes first, then the steps that the workers run at
 * start and stop. The routes and the cleanup step share one context, while the publisher is
 * captured by reference and so must outlive both mDNS steps.
 */
#include "admin/admin_attach.hpp"

#include "admin/backup_routes.hpp"
#include "admin/log_routes.hpp"
#include "admin/scratch_files.hpp"
#include "admin/settings_routes.hpp"
#include "admin/update_routes.hpp"

namespace zorvel::admin {

using core::StepThread;

void attach_administration(core::Assembly& assembly, std::shared_ptr<AdminContext> context, ReleaseQuery releases,
                           MdnsPublisher& mdns) {
    auto& settings = assembly.group("settings");
    add_settings_routes(settings, context);
    add_backup_routes(settings, context);
    add_log_routes(assembly.group("logs"), context->settings, context->engine);
    add_update_routes(assembly.group("updates"), context, std::move(releases));

    // The lambda holds its own shared_ptr, which keeps the context alive until the step runs.
    assembly.on_start("remove_backup_leftovers", StepThread::workers,
                      [context] { remove_backup_leftovers(context->settings, context->load_context); });
    assembly.on_start("start_mdns_responder", StepThread::workers, [&mdns] { mdns.start(); });
    assembly.on_stop("stop_mdns_responder", StepThread::workers, [&mdns] { mdns.stop(); });
}

}  // namespace zorvel::admin
