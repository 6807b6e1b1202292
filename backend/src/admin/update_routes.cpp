/*
 * Serves the release check and the in-place update. A check gathers the local version and the
 * latest release, then answers in the same request. Applying answers at once and goes on through a
 * chain of deferred tasks: reload the pages, wait, then pull on a worker, so its result reaches
 * the log or a broadcast, not the HTTP caller.
 */
#include "admin/update_routes.hpp"

#include "admin/admin_messages.hpp"
#include "admin/update_check.hpp"
#include "core/db/activity_log.hpp"
#include "admin/time_stamps.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

namespace zorvel::admin {

using http::Request;
using http::Response;
using nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.updates"); }

// Delay between the reload broadcast and the start of the pull.
constexpr std::chrono::seconds RELOAD_TO_APPLY{1};

Response check(const AdminContext& context, const ReleaseQuery& query) {
    CheckInput input;
    input.local = local_version(*context.handler);
    input.checked_at = iso_now_with_offset();
    input.profile = context.deployment_profile();
    input.can_auto_apply = context.handler->supports_git_versioning();
    try {
        // This handler runs on a worker thread: the loop never waits on the network.
        input.release = fetch_latest_release(query);
    } catch (const std::exception& e) {
        // A failed query leaves `release` empty, which check_result takes as offline; the caller
        // still gets a normal JSON answer.
        log()->info(messages::UPDATE_CHECK_OFFLINE, e.what());
    }
    return Response::json(check_result(input));
}

/// Pulls, checks and restarts, off the loop; every outcome ends in the technical log.
void apply_in_background(const AdminContext& context) {
    auto handler = context.handler;
    auto broadcast = context.broadcast;
    auto post_to_loop = context.post_to_loop;
    try {
        handler->apply_update();
    } catch (const UpdateUnsupported& e) {
        log()->warn(messages::UPDATE_NOT_APPLICABLE, e.what());
    } catch (const UpdateRefused& e) {
        log()->warn(messages::UPDATE_REFUSED_LOG, e.what());
        db::Session session(context.engine);
        db::log_activity(session, "update_refused", std::string(e.what()));
        // The pages reloaded for an update that will not come: tell them why.
        post_to_loop([broadcast, text = std::string(e.what())] {
            // Runs on the loop once the catch block may have ended, hence the copies of
            // `broadcast` and the text instead of references to `context` and `e`.
            broadcast(ordered_json{{"event", "update_refused"}, {"message", text}});
        });
    } catch (const std::exception& e) {
        log()->error(messages::UPDATE_FAILED, e.what());
    }
}

}  // namespace

void add_update_routes(http::RouteGroup& group, std::shared_ptr<const AdminContext> context, ReleaseQuery query) {
    group.get("/api/updates/check", [context, query](Request&) { return check(*context, query); });
    group.post("/api/updates/apply", [context](Request&) {
        // Tested before anything is scheduled, so an unsupported profile gets its 400 without any
        // page reloading.
        if (!context->handler->supports_git_versioning())
            throw http::HttpError(400, std::string(messages::UPDATE_APPLY_UNSUPPORTED));
        context->run_later(std::chrono::milliseconds(0), [context] {
            log()->info("{}", messages::UPDATE_PIPELINE_START);
            try {
                context->broadcast_force_reload();
            } catch (const std::exception& e) {
                // A failed broadcast is only logged; the update still goes ahead.
                log()->warn(messages::UPDATE_RELOAD_FAILED, e.what());
            }
            context->run_later(RELOAD_TO_APPLY, [context] {
                // The timer fires on the loop, which the pull would block, so the work moves to a
                // worker.
                context->run_blocking([context] { apply_in_background(*context); });
            });
        });
        return Response::json(ordered_json{{"status", "started"}, {"message", messages::UPDATE_STARTED}});
    });
}

}  // namespace zorvel::admin
