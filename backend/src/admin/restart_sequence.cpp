#include "admin/restart_sequence.hpp"

#include "platform/logging/logging.hpp"

#include <fmt/format.h>

namespace zorvel::admin {

namespace {

auto log() { return logging::get("zorvel.settings"); }

constexpr std::chrono::seconds RELOAD_TO_RESTART{1};

}  // namespace

void schedule_restart(const AdminContext& context, std::chrono::milliseconds first_wait, const char* reload_warning) {
    // Copies: the sequence outlives the request that scheduled it.
    auto reload = context.broadcast_force_reload;
    auto run_later = context.run_later;
    auto run_blocking = context.run_blocking;
    auto handler = context.handler;
    run_later(first_wait, [=] {
        try {
            reload();
        } catch (const std::exception& e) {
            log()->warn(fmt::runtime(reload_warning), e.what());
        }
        // On the appliance the restart waits for systemctl: never on the loop.
        run_later(RELOAD_TO_RESTART, [=] { run_blocking([handler] { handler->restart_services(); }); });
    });
}

}  // namespace zorvel::admin
