/*
 * Binds the HTTP routes to the export, restore, reset and uninstall code. Restore and data reset
 * do their work first and schedule the restart last, so an exception leaves no restart pending.
 * The two routes that take a phrase compare it before they touch anything. Each route's lambda
 * holds its own shared pointer to the context, which therefore lives as long as the routes do.
 */
#include "admin/backup_routes.hpp"

#include "admin/admin_messages.hpp"
#include "admin/backup.hpp"
#include "admin/restart_sequence.hpp"
#include "platform/logging/logging.hpp"
#include "platform/http/validation.hpp"

#include <fmt/format.h>

namespace zorvel::admin {

namespace fs = std::filesystem;
using http::Request;
using http::Response;
using nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.backup"); }

constexpr std::chrono::seconds BEFORE_RELOAD{1};
constexpr std::chrono::seconds BEFORE_UNINSTALL{1};

// The handlers read `confirm` with `at` and `get` and no check of their own, so a route that calls
// them has to be declared with this schema.
const http::BodySchema CONFIRM_SCHEMA{
    {{.name = "confirm", .type = http::FieldType::string, .required = true, .nullable = false}}};

ordered_json message(std::string_view text) { return {{"message", text}}; }

Response restore(const AdminContext& context, Request& req) {
    auto* part = req.file("file");
    if (!part) throw http::ValidationError({{"missing", {"body", "file"}, "Field required", nullptr}});
    restore_backup(context, part->path(), part->size());
    // Reached only when the restore returned normally; a refused archive throws above.
    schedule_restart(context, BEFORE_RELOAD, messages::RELOAD_AFTER_RESTORE_FAILED);
    return Response::json(ordered_json{{"status", "ok"}, {"message", messages::RESTORE_DONE}});
}

Response reset_data_route(const AdminContext& context, Request& req) {
    if (!confirmation_matches(req.json->at("confirm").get<std::string>(), messages::RESET_DATA_PHRASE))
        throw http::HttpError(400, std::string(messages::RESET_DATA_BAD_PHRASE));
    reset_data(context);
    schedule_restart(context, BEFORE_RELOAD, messages::RELOAD_AFTER_RESET_DATA_FAILED);
    return Response::json(message(messages::RESET_DATA_DONE));
}

Response uninstall(const AdminContext& context, Request& req) {
    if (!confirmation_matches(req.json->at("confirm").get<std::string>(), messages::UNINSTALL_PHRASE))
        throw http::HttpError(400, std::string(messages::UNINSTALL_BAD_PHRASE));
    auto handler = context.handler;
    // This is an ordinary answer, not an error: nothing is scheduled and the client receives
    // instructions. `self_uninstall` is the text "false", not a JSON boolean.
    if (!handler->can_self_uninstall()) {
        return Response::json(
            ordered_json{{"message", handler->uninstall_instructions()}, {"self_uninstall", "false"}});
    }
    std::error_code ec;
    // Both files must be present; an error while looking counts as missing and also ends in the
    // 400.
    if (!fs::exists(handler->host().uninstall_wrapper, ec) || !fs::exists(handler->host().sudoers_file, ec))
        throw http::HttpError(400, std::string(messages::UNINSTALL_NOT_MANAGED));
    auto run_blocking = context.run_blocking;
    // The lambdas capture by value because they run after this function has returned. By then the
    // answer is settled, so a failed start can only be logged.
    context.run_later(BEFORE_UNINSTALL, [handler, run_blocking] {
        run_blocking([handler] {
            try {
                handler->start_uninstall();
            } catch (const std::exception& e) {
                log()->error(messages::UNINSTALL_START_FAILED, e.what());
            }
        });
    });
    return Response::json(message(messages::UNINSTALL_STARTED_ANSWER));
}

}  // namespace

void add_backup_routes(http::RouteGroup& group, std::shared_ptr<const AdminContext> context) {
    group.get("/api/settings/backup/export", [context](Request&) {
        auto archive = export_backup(*context);
        Response r;
        // `hold` travels with the body: the path names a descriptor that stays open only while
        // `hold` lives.
        r.file = http::FileBody{archive.path, 0, archive.size, archive.hold};
        r.set_header("Content-Type", "application/zip");
        r.set_header("Content-Disposition", fmt::format("attachment; filename=\"{}\"", archive.filename));
        return r;
    });
    group.post("/api/settings/backup/restore", [context](Request& req) { return restore(*context, req); },
               {.body = http::BodyKind::multipart});
    // Schedules a restart with no delay and erases nothing, which is why it asks for no phrase,
    // unlike reset-data below.
    group.post("/api/settings/system/reset", [context](Request&) {
        schedule_restart(*context, std::chrono::milliseconds(0), messages::RELOAD_FAILED);
        return Response::json(message(messages::RESET_MESSAGE));
    });
    group.post("/api/settings/system/reset-data", [context](Request& req) { return reset_data_route(*context, req); },
               {.body = http::BodyKind::json, .schema = CONFIRM_SCHEMA});
    group.post("/api/settings/system/uninstall", [context](Request& req) { return uninstall(*context, req); },
               {.body = http::BodyKind::json, .schema = CONFIRM_SCHEMA});
}

}  // namespace zorvel::admin
