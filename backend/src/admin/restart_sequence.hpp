#pragma once
//! The restart that follows a restore or a reset: after the answer has gone out, every screen is
//! told to reload, then the profile restarts the services.

#include "admin/admin_context.hpp"

#include <chrono>

namespace zorvel::admin {

/// Waits `first_wait` (none for the full reset), broadcasts "force_reload" (a failure is logged
/// as `reload_warning` and ignored), waits 1 s, then calls restart_services off the loop.
/// Call from any thread; the steps run on the loop.
void schedule_restart(const AdminContext& context, std::chrono::milliseconds first_wait, const char* reload_warning);

}  // namespace zorvel::admin
