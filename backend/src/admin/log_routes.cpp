/*
 * Serves the journal kept in the database and the technical log kept in a file, for reading and
 * for clearing. Handlers check their query parameters first, and a bad one throws a
 * ValidationError before any row or file is touched. Journal requests then open their own database
 * session on the shared engine, while technical log requests ask the settings for the file path
 * anew. Lists and confirmations go out as JSON, the log itself as plain text.
 */
#include "admin/log_routes.hpp"

#include "admin/technical_log.hpp"
#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "platform/http/validation.hpp"

#include <fmt/format.h>

#include <charconv>
#include <fstream>

namespace zorvel::admin {

namespace fs = std::filesystem;
using http::Request;
using http::Response;
using nlohmann::ordered_json;

namespace {

constexpr std::int64_t ACTIVITY_DEFAULT_LIMIT = 200;
constexpr std::int64_t ACTIVITY_MAX_LIMIT = 1000;
constexpr std::int64_t TAIL_DEFAULT_LINES = 500;
constexpr std::int64_t TAIL_MAX_LINES = 5000;

/// An optional integer query parameter within bounds; 422 otherwise.
std::optional<std::int64_t> bounded_query(const Request& req, std::string_view name, std::optional<std::int64_t> min,
                                          std::optional<std::int64_t> max) {
    // Absence is passed on as null, so the caller chooses the default; the bounds apply only to a
    // value that was given.
    const auto value = http::query_int(req, name);
    if (!value) return value;
    // The error carries the parameter's place and its original text. Reading the text back is
    // possible because this runs only once a value was found.
    const auto refuse = [&](const char* type, std::string msg) {
        throw http::ValidationError({{type, {"query", std::string(name)}, std::move(msg), *req.query.get(name)}});
    };
    if (min && *value < *min) refuse("greater_than_equal", fmt::format("Input should be greater than or equal to {}", *min));
    if (max && *value > *max) refuse("less_than_equal", fmt::format("Input should be less than or equal to {}", *max));
    return value;
}

// Collects the repeated "ids" parameters in order. With none the list is empty, which
// delete_activity takes as no selection by id.
std::vector<std::int64_t> id_list(const Request& req) {
    std::vector<std::int64_t> ids;
    const auto values = req.query.all("ids");
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int64_t id = 0;
        const auto& text = values[i];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        // from_chars stops at the first character that is no digit, so the end is compared too:
        // "12x" parses as 12 but leaves "x" and is refused. Numbers beyond 64 bits are refused
        // through ec.
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
            // The position is part of the error's place: ids=4&ids=x points at "1".
            throw http::ValidationError({{"int_parsing", {"query", "ids", std::to_string(i)},
                                          "Input should be a valid integer, unable to parse string as an integer",
                                          text}});
        }
        ids.push_back(id);
    }
    return ids;
}

/// Stored UTC instants shown without a zone designator.
std::string naive_utc(const std::string& stored) {
    auto text = db::iso_utc(stored);
    // Cuts the six characters of the offset: "10:00:00+00:00" becomes "10:00:00". Text with
    // another ending stays whole.
    if (text.ends_with("+00:00")) text.resize(text.size() - 6);
    return text;
}

// A limit above 1000 is refused rather than lowered, and a missing one means 200. The order of the
// entries is the one recent_activity returns.
Response list_activity(const std::shared_ptr<db::Engine>& engine, const Request& req) {
    const auto event_type = req.query.get("event_type").value_or("");
    // A negative limit lists nothing (SQLite would read it as "no limit").
    const auto limit = std::max<std::int64_t>(
        0, bounded_query(req, "limit", std::nullopt, ACTIVITY_MAX_LIMIT).value_or(ACTIVITY_DEFAULT_LIMIT));
    db::Session session(engine);
    ordered_json list = ordered_json::array();
    for (const auto& entry : db::recent_activity(session, event_type, limit)) {
        list.push_back({{"id", entry.id},
                        {"timestamp", naive_utc(entry.timestamp)},
                        {"event_type", entry.event_type},
                        {"detail", entry.detail ? ordered_json(*entry.detail) : ordered_json()}});
    }
    return Response::json(list);
}

// Picks one of three deletions, the most specific first: the given ids, else the newest entries up
// to the limit, else the whole journal. With ids=3&ids=7&limit=10 only the ids count, though the
// limit is still checked.
Response delete_activity(const std::shared_ptr<db::Engine>& engine, const Request& req) {
    const auto ids = id_list(req);
    // The minimum of 1 turns limit=0 into an error.
    const auto limit = bounded_query(req, "limit", 1, std::nullopt);
    db::Session session(engine);
    std::int64_t deleted = 0;
    if (!ids.empty()) {
        deleted = db::delete_activity(session, ids);
    } else if (limit) {
        deleted = db::delete_newest_activity(session, *limit);
    } else {
        deleted = db::delete_all_activity(session);
    }
    // The commit precedes the answer, so the reported count describes a deletion already made
    // permanent.
    session.commit();
    return Response::json(ordered_json{{"message", fmt::format("{} entrée(s) supprimée(s)", deleted)}, {"deleted", deleted}});
}

Response plain_text(std::string text) {
    Response r;
    r.body = std::move(text);
    r.set_header("Content-Type", "text/plain; charset=utf-8");
    return r;
}

}  // namespace

// The handlers hold the settings by reference, so these must outlive the routes; the engine is
// shared and stays alive with the handlers that captured it.
void add_log_routes(http::RouteGroup& group, const config::Settings& settings, std::shared_ptr<db::Engine> engine) {
    group.get("/api/logs/activity", [engine](Request& req) { return list_activity(engine, req); });
    group.get("/api/logs/activity/event-types", [engine](Request&) {
        db::Session session(engine);
        ordered_json types = ordered_json::array();
        for (const auto& type : db::activity_event_types(session)) types.push_back(type);
        return Response::json(types);
    });
    group.get("/api/logs/technical", [&settings](Request& req) {
        // Only the upper bound is checked here: 5001 is refused, while zero or a negative count
        // goes to technical_log_tail unchanged.
        const auto lines = bounded_query(req, "lines", std::nullopt, TAIL_MAX_LINES).value_or(TAIL_DEFAULT_LINES);
        return plain_text(technical_log_tail(settings.technical_log_path(), lines));
    });
    group.get("/api/logs/technical/download", [&settings](Request&) {
        const auto file = settings.technical_log_path();
        std::error_code ec;
        // With an error code instead of an exception, a log that cannot be measured, such as one
        // not created yet, downloads as an empty attachment.
        const auto size = fs::file_size(file, ec);
        Response r = plain_text({});
        if (!ec) r.file = http::FileBody{file, 0, size};
        r.set_header("Content-Disposition", "attachment; filename=\"zorvel-technical.log\"");
        return r;
    });
    group.del("/api/logs/activity", [engine](Request& req) { return delete_activity(engine, req); });
    group.del("/api/logs/technical", [&settings](Request&) {
        const auto file = settings.technical_log_path();
        std::error_code ec;
        // The logging layer keeps its descriptor open in append mode: it writes on at the new end.
        if (fs::exists(file, ec)) fs::resize_file(file, 0, ec);
        return Response::json(ordered_json{{"message", "Log technique vidé"}});
    });
}

}  // namespace zorvel::admin
