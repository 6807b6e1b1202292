/*
 * Answers the HTTP requests on schedules and their overrides. Each handler opens its own database
 * session, checks the request, and throws an HttpError or ValidationError at the first thing that
 * is wrong. Changes to a schedule are committed first and handed to the timer on the event loop
 * afterwards, so that a job that fires reads what was stored. Changes to overrides stop at the
 * database, because the service looks them up when a job fires. The handlers share one engine and
 * one service, both held by a single Routes object.
 */
#include "scheduling/schedule_routes.hpp"

#include "core/db/activity_log.hpp"
#include "core/db/enums.hpp"
#include "core/service/loop_hop.hpp"
#include "scheduling/occurrences.hpp"
#include "scheduling/schedule_store.hpp"
#include "scheduling/schedule_input.hpp"
#include "scheduling/schedule_messages.hpp"
#include "scheduling/schedule_response.hpp"
#include "scheduling/schedule_service.hpp"
#include "scheduling/target_lookup.hpp"

#include <fmt/format.h>

namespace zorvel::scheduling {

namespace {

using http::ordered_json;
using http::Request;
using http::Response;

// How far ahead the next route looks: a schedule whose first run is 61 days away is not found by
// it.
constexpr std::chrono::days NEXT_HORIZON{60};

http::HttpError not_found() { return http::HttpError(404, std::string(messages::NOT_FOUND)); }

// Answers 400 and not 404, because the target comes from the body while the path itself was found.
// fmt::runtime puts off the check of the format text, so a placeholder without an argument would
// throw when the message is built instead of failing the build.
void check_target_exists(db::Session& session, const std::string& type, std::int64_t id) {
    if (!target_exists(session, type, id)) {
        throw http::HttpError(400, fmt::format(fmt::runtime(messages::TARGET_MISSING), type, id));
    }
}

/// The title of a target for the activity log, or its type's text when it has none.
std::string title_or_type(db::Session& session, const std::string& type, std::int64_t id) {
    return resolve_target_title(session, type, id).title.value_or(type);
}

// Reads a required date-time from the query string. A missing parameter and an unreadable one give
// different validation errors, both located at "query" and the parameter's name; only the second
// repeats the text that was sent.
Instant required_instant(const Request& req, const char* name) {
    const auto text = req.query.get(name);
    if (!text) throw http::ValidationError({{"missing", {"query", name}, "Field required", nullptr}});
    const auto instant = ensure_utc(*text);
    if (!instant) {
        throw http::ValidationError(
            {{"datetime_from_date_parsing", {"query", name}, "Input should be a valid datetime", *text}});
    }
    return *instant;
}

// With no channel in the query, or one that is not a schedule channel, the active schedules of all
// channels come back.
std::vector<ScheduleRecord> active_of_channel(db::Session& session, const Request& req) {
    return active_schedules(session, req.query.get("channel"));
}

/// Writes the input's values into a new row (no id) or over row `id`.
std::int64_t store_schedule(db::Session& session, const ScheduleInput& in, const NormalizedSchedule& normalized,
                            std::optional<std::int64_t> id) {
    // The values are given by position, so their order must follow the members of ScheduleValues.
    // The rule and run_at come from the normalised result and not from the raw input.
    const ScheduleValues values{in.target_type,         in.target_id, in.schedule_type, normalized.recurrence_rule,
                                normalized.run_at,      in.active,    normalize_channel(in.channel)};
    if (!id) return insert_schedule(session, values);
    update_schedule(session, *id, values);
    return *id;
}

// One instance serves all requests. The handlers are const and keep their state in locals, the
// session included, so requests running at once on several workers share only the engine and the
// service.
struct Routes {
    std::shared_ptr<db::Engine> engine;
    std::shared_ptr<ScheduleService> service;

    Response list(Request& req) const {
        db::Session session(engine);
        auto out = ordered_json::array();
        for (const auto& s : all_schedules_newest_first(session, req.query.get("channel"))) {
            out.push_back(schedule_response(session, s));
        }
        return Response::json(out);
    }

    Response occurrences(Request& req) const {
        const auto start = required_instant(req, "start");
        const auto end = required_instant(req, "end");
        // Checked before a session is opened. A start and end that are equal are refused too.
        if (end <= start) throw http::HttpError(400, std::string(messages::END_BEFORE_START_WINDOW));
        db::Session session(engine);
        auto out = ordered_json::array();
        // Days and times of weekly rules are meant in the service's zone, so the planning is
        // expanded in the same zone that the timer uses for its triggers.
        for (const auto& o : expand_occurrences(session, active_of_channel(session, req), start, end, service->zone())) {
            out.push_back(occurrence_json(o));
        }
        return Response::json(out);
    }

    Response next(Request& req) const {
        const auto now = service->clock().now();
        db::Session session(engine);
        // The first occurrence that is not cancelled is the answer, so this relies on
        // expand_occurrences giving them in order of time. If the occurrence of Monday is
        // cancelled and the next is on Wednesday, the answer is Wednesday's.
        for (const auto& o : expand_occurrences(session, active_of_channel(session, req), now, now + NEXT_HORIZON,
                                                service->zone())) {
            if (o.override_action == db::override_action::cancelled) continue;
            ordered_json j;
            j["run_at"] = o.run_at_text;
            j["title"] = o.title.title ? ordered_json(*o.title.title) : ordered_json(nullptr);
            return Response::json(j);
        }
        // No run within the horizon is a normal result, answered as a JSON null and not as an
        // error.
        return Response::json(nullptr);
    }

    Response get(Request& req) const {
        db::Session session(engine);
        const auto s = find_schedule(session, req.path_int("schedule_id"));
        if (!s) throw not_found();
        return Response::json(schedule_response(session, *s));
    }

    /// Create (no id) or update. Runs on a worker; only the timer's jobs are changed on the loop, which owns them.
    Response save(Request& req, std::optional<std::int64_t> id) const {
        // The checks run from the id to the target to the rule, so an unknown id answers 404 even
        // when the body has a bad target. Nothing is written until all of them have passed.
        db::Session session(engine);
        if (id && !find_schedule(session, *id)) throw not_found();
        const auto in = read_schedule_input(*req.json);
        check_target_exists(session, in.target_type, in.target_id);
        // The service's clock is used so that "in the future" means the same here as in
        // sync_schedule_job, which compares run_at with that clock.
        const auto normalized = validate_and_normalize(in, service->clock().now());
        const auto stored_id = store_schedule(session, in, normalized, id);
        // Must come before the timer is touched: a job reads the row through a session of its own
        // and could otherwise miss the change.
        session.commit();
        // Read back so that the timer and the answer get the row as stored, for example with the
        // channel already normalised.
        const auto schedule = *find_schedule(session, stored_id);
        // The lambda borrows locals by reference, so it has to have run before this method
        // returns.
        core::call_on_loop(service->executor(), [&] { service->sync_schedule_job(schedule); });
        const auto title = title_or_type(session, in.target_type, in.target_id);
        if (id) db::log_activity(session, "schedule_updated", title);
        else db::log_activity(session, "schedule_created", fmt::format("{} ({})", title, in.schedule_type));
        return Response::json(schedule_response(session, schedule));
    }

    Response remove(Request& req) const {
        const auto id = req.path_int("schedule_id");
        db::Session session(engine);
        const auto s = find_schedule(session, id);
        if (!s) throw not_found();
        const auto title = title_or_type(session, s->target_type, s->target_id);
        // The table's trigger deletes the overrides with the schedule.
        delete_schedule(session, id);
        // Committed before the job is removed. If the job fires in between, fire_schedule finds no
        // row and returns without launching.
        session.commit();
        core::call_on_loop(service->executor(), [&] { service->remove_schedule_job(id); });
        db::log_activity(session, "schedule_deleted", title);
        return Response::json(ordered_json{{"message", messages::DELETED}});
    }

    // Checks the schedule, the date and then the replacement before it writes. The timer needs no
    // call here, because fire_schedule looks for an override of the day at each run.
    Response create_override(Request& req) const {
        const auto id = req.path_int("schedule_id");
        db::Session session(engine);
        const auto s = find_schedule(session, id);
        if (!s) throw not_found();
        // fire_schedule reads overrides only for recurring schedules, so one stored for a one-time
        // schedule would have no effect on its launch.
        if (!s->recurring()) throw http::HttpError(400, std::string(messages::OVERRIDE_ONLY_RECURRING));
        const auto in = read_override_input(*req.json);
        // The normalised date is what gets stored, while the answer and the activity log repeat
        // the text as sent: "2025-3-7" is stored as "2025-03-07" and answered as "2025-3-7".
        const auto date = parse_occurrence_date(in.occurrence_date);
        if (!date) throw http::HttpError(400, std::string(messages::BAD_OCCURRENCE_DATE));
        const bool replaced = in.action == db::override_action::replaced;
        if (replaced) {
            // All three cases are refused before the values are dereferenced; the code below
            // relies on both being present when replaced is true.
            if (!in.replacement_target_type || !in.replacement_target_id || *in.replacement_target_id == 0) {
                throw http::HttpError(400, std::string(messages::REPLACEMENT_NEEDED));
            }
            check_target_exists(session, *in.replacement_target_type, *in.replacement_target_id);
        }
        // One override per schedule and day: the newest replaces the older one.
        const auto type = replaced ? in.replacement_target_type : std::nullopt;
        // A replacement sent along with another action is dropped, so it reaches neither the
        // stored row nor the answer.
        const auto target = replaced ? in.replacement_target_id : std::nullopt;
        const auto override_id = replace_override_on(session, id, *date, in.action, type, target);
        session.commit();
        const auto title =
            replaced ? resolve_target_title(session, *type, *target).title : std::optional<std::string>();
        std::string detail = fmt::format("{} — {}", in.occurrence_date, in.action);
        if (title) detail += fmt::format(" par {}", *title);
        db::log_activity(session, "schedule_override_created", detail);
        ordered_json j;
        j["id"] = override_id;
        j["occurrence_date"] = in.occurrence_date;
        j["action"] = in.action;
        j["replacement_target_type"] = type ? ordered_json(*type) : ordered_json(nullptr);
        j["replacement_target_id"] = target ? ordered_json(*target) : ordered_json(nullptr);
        j["replacement_title"] = title ? ordered_json(*title) : ordered_json(nullptr);
        return Response::json(j);
    }

    Response delete_override(Request& req) const {
        db::Session session(engine);
        // The namespace is spelled out because the member function of the same name hides the free
        // function here; without it the call would look up this method.
        const bool deleted = scheduling::delete_override(session, req.path_int("schedule_id"), req.path_int("override_id"));
        if (!deleted) throw http::HttpError(404, std::string(messages::OVERRIDE_NOT_FOUND));
        session.commit();
        return Response::json(ordered_json{{"message", messages::OVERRIDE_DELETED}});
    }
};

}  // namespace

// Each handler lambda holds its own shared_ptr to the Routes object, which keeps the engine and
// the service alive as long as any route is registered.
void add_schedule_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine,
                         std::shared_ptr<ScheduleService> service) {
    auto r = std::make_shared<Routes>(Routes{std::move(engine), std::move(service)});
    // Create and update share one schema because save writes the full set of values in both cases;
    // an update replaces the row's values and does not merge into them.
    const http::RouteOptions with_body{.body = http::BodyKind::json, .schema = schedule_input_schema()};
    group.get("/api/schedule", [r](Request& req) { return r->list(req); });
    group.get("/api/schedule/occurrences", [r](Request& req) { return r->occurrences(req); });
    group.get("/api/schedule/next", [r](Request& req) { return r->next(req); });
    group.get("/api/schedule/{schedule_id:int}", [r](Request& req) { return r->get(req); });
    group.post("/api/schedule", [r](Request& req) { return r->save(req, std::nullopt); }, with_body);
    group.put("/api/schedule/{schedule_id:int}",
              [r](Request& req) { return r->save(req, req.path_int("schedule_id")); }, with_body);
    group.del("/api/schedule/{schedule_id:int}", [r](Request& req) { return r->remove(req); });
    group.post("/api/schedule/{schedule_id:int}/overrides", [r](Request& req) { return r->create_override(req); },
               {.body = http::BodyKind::json, .schema = override_input_schema()});
    group.del("/api/schedule/{schedule_id:int}/overrides/{override_id:int}",
              [r](Request& req) { return r->delete_override(req); });
}

}  // namespace zorvel::scheduling
