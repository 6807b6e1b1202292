// Routes of the announcement pool and its rules: /api/radio/announcements and
// /api/radio/announcement-rules.
#include "core/db/activity_log.hpp"
#include "core/db/enums.hpp"
#include "core/db/session.hpp"
#include "core/store/announcement_store.hpp"
#include "media/audio/track_names.hpp"
#include "media/library_files.hpp"
#include "media/media_error.hpp"
#include "media/radio/announcement_rule_input.hpp"
#include "media/radio/radio_importer.hpp"
#include "media/radio/radio_messages.hpp"
#include "media/radio/radio_routes.hpp"
#include "media/radio/radio_uploads.hpp"
#include "media/upload_spool.hpp"
#include "platform/logging/logging.hpp"

#include <random>

namespace zorvel::media {

namespace msg = radio_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.radio"); }

// An unknown duration is answered as null, which keeps it distinct from a length of 0.
json announcement_json(const store::Announcement& a) {
    return {{"id", a.id},
            {"description", a.description},
            {"duration_seconds", a.duration_seconds ? json(*a.duration_seconds) : json(nullptr)},
            {"enabled", a.enabled}};
}

// Used both as a guard before a write and to read the row back for the answer.
store::Announcement require_announcement(db::Session& session, std::int64_t id) {
    auto announcement = store::find_announcement(session, id);
    if (!announcement) throw http::HttpError(404, std::string(msg::ANNOUNCEMENT_NOT_FOUND));
    return *std::move(announcement);
}

// The description is checked before the file is taken, so a request without a usable one is
// refused before there is an upload to clean up. A missing field answers 422, a blank one 400.
Response upload_announcement(const RadioRouteDeps& deps, Request& req) {
    const auto given = req.form_value("description");
    if (!given) throw http::ValidationError({{"missing", {"body", "description"}, "Field required", nullptr}});
    const auto description = trim_white_space(*given);
    if (description.empty()) throw http::HttpError(400, std::string(msg::DESCRIPTION_REQUIRED));
    const auto upload = take_upload(req, "Erreur lors de la réception du rappel");
    // Removes the received file on every way out of the handler, success or exception. It holds a
    // reference to upload.path, so it must be declared after `upload` in order to be destroyed
    // first.
    struct Remove {
        const std::filesystem::path& file;
        ~Remove() { remove_if_present(file); }
    } remove_upload{upload.path};
    const ImportContext ctx{deps.settings, deps.engine, &deps.jobs, deps.tools};
    db::Session session(deps.engine);
    try {
        const auto announcement = import_radio_announcement(ctx, {upload.path, upload.filename}, description, session);
        return Response::json(201, announcement_json(announcement));
    } catch (const MediaError& e) {
        // A MediaError carries a text fit for the client and passes unchanged. Other exceptions
        // are logged and wrapped in a general import message, so this handler has to stand before
        // the general one.
        throw http::HttpError(400, std::string(e.what()));
    } catch (const std::exception& e) {
        log()->error("Import de rappel échoué : {}", e.what());
        throw http::HttpError(400, msg::import_impossible(e.what()));
    }
}

// A partial update: a member absent from the body leaves its column as it is. Both changes go into
// one commit.
Response update_announcement(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("announcement_id");
    const auto& body = *req.json;
    db::Session session(deps.engine);
    require_announcement(session, id);
    if (body.contains("description")) {
        // A null or other non-string value becomes an empty text and meets the same 400 as a blank
        // description.
        const auto text = body["description"].is_string() ? trim_white_space(body["description"].get<std::string>()) : "";
        if (text.empty()) throw http::HttpError(400, std::string(msg::DESCRIPTION_EMPTY));
        store::set_announcement_description(session, id, text);
    }
    if (body.contains("enabled")) {
        // Only a literal true enables the announcement; a null that is present disables it, unlike
        // an absent member.
        const bool enabled = body["enabled"].is_boolean() && body["enabled"].get<bool>();
        store::set_announcement_enabled(session, id, enabled);
    }
    session.commit();
    // Read again after the commit, so that the answer shows the stored row.
    return Response::json(announcement_json(require_announcement(session, id)));
}

Response delete_announcement(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("announcement_id");
    db::Session session(deps.engine);
    // Resolved before the row is deleted, because the path is known only from that row. If this
    // throws, the row stays.
    const auto file = library_file_or_404(require_announcement(session, id).file_path,
                                          deps.settings.radio_announcements_dir, fmt::format("rappel {}", id));
    store::delete_announcement(session, id);
    session.commit();
    // The file goes only after the commit: were the commit to fail, the row would still have its
    // file. A failed removal is logged and the request still succeeds, since the announcement is
    // already gone from the database.
    if (const auto error = remove_if_present(file); !error.empty())
        log()->error("Suppression de fichier rappel impossible ({}) : {}", file.string(), error);
    return Response::json({{"message", msg::ANNOUNCEMENT_DELETED}});
}

// Plays the announcement named in the body, or one drawn at random when none is named.
Response play_now(const RadioRouteDeps& deps, Request& req) {
    const auto& body = *req.json;
    db::Session session(deps.engine);
    std::optional<store::Announcement> chosen;
    // An absent, null or zero id means that none is named. An id that names no enabled
    // announcement ends in the 404 below and does not fall back to the draw.
    const bool named = body.contains("announcement_id") && body["announcement_id"].is_number_integer() &&
                       body["announcement_id"].get<std::int64_t>() != 0;
    if (named) {
        chosen = store::find_enabled_announcement(session, body["announcement_id"].get<std::int64_t>());
    } else {
        auto candidates = store::enabled_announcements(session);
        if (!candidates.empty()) {
            // One generator per thread, seeded on its first use, so that concurrent requests need
            // no lock around it.
            thread_local std::mt19937_64 random{std::random_device{}()};
            // Both bounds are inclusive: 3 candidates give an index from 0 to 2. The emptiness
            // check above is needed because size() - 1 would wrap around at 0.
            chosen = candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random)];
        }
    }
    if (!chosen) throw http::HttpError(404, std::string(msg::NO_ANNOUNCEMENT_AVAILABLE));
    const auto id = chosen->id;
    const auto description = chosen->description;
    // The radio lives on the event loop; the database work above stays off it.
    deps.play_announcement(id, description);
    // Logged after the call to play, so a call that throws leaves no "played" entry.
    db::log_activity(session, "radio_announcement_played", description);
    return Response::json({{"id", id}, {"description", description}});
}

// The callback is optional. Callers commit first, so that a listener which reads the rules from
// the database finds the new ones.
void rules_changed(const RadioRouteDeps& deps) {
    if (deps.announcement_rules_changed) deps.announcement_rules_changed();
}

// The times are stored as JSON text and parsed here, so the client gets a list and not a string.
// Text that does not parse is answered as null, so one bad row cannot make the whole rule list
// fail.
json rule_json(const store::AnnouncementRule& rule) {
    const auto opt_int = [](const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); };
    json times = nullptr;
    if (const auto& text = rule.times_of_day) {
        try {
            times = json::parse(*text);
        } catch (const std::exception&) {
            times = nullptr;
        }
    }
    return {{"id", rule.id},
            {"rule_type", rule.rule_type},
            {"n_tracks", opt_int(rule.n_tracks)},
            {"interval_minutes", opt_int(rule.interval_minutes)},
            {"times_of_day", times},
            {"enabled", rule.enabled}};
}

store::AnnouncementRule require_rule(db::Session& session, std::int64_t id) {
    auto rule = store::find_announcement_rule(session, id);
    if (!rule) throw http::HttpError(404, std::string(msg::RULE_NOT_FOUND));
    return *std::move(rule);
}

// The values are matched by position, so their order has to follow the members of
// store::RuleSettings.
store::RuleSettings rule_settings(const AnnouncementRuleInput& rule) {
    return {rule.rule_type, rule.n_tracks, rule.interval_minutes, rule.times_of_day_text(), rule.enabled};
}

}  // namespace

// Each handler captures its own copy of `deps`, because the reference passed in need not outlive
// this call.
void add_radio_announcement_routes(http::RouteGroup& group, const RadioRouteDeps& deps) {
    using http::Field;
    using http::FieldType;
    const http::BodySchema update_schema{{Field{"description", FieldType::string}, Field{"enabled", FieldType::boolean}}};
    const http::BodySchema play_schema{{Field{"announcement_id", FieldType::integer}}};

    group.get("/api/radio/announcements", [deps](Request&) {
        db::Session session(deps.engine);
        json body = json::array();
        for (const auto& announcement : store::list_announcements(session)) body.push_back(announcement_json(announcement));
        return Response::json(body);
    });
    group.post("/api/radio/announcements/upload", [deps](Request& r) { return upload_announcement(deps, r); },
               {.body = http::BodyKind::multipart});
    group.post("/api/radio/announcements/upload-batch", [deps](Request& r) {
        auto spooled = spool_file_parts(deps, r, "files", "Erreur lors de la réception des rappels");
        // The first file's name labels the whole batch. front() requires at least one spooled
        // source.
        const auto first = spooled.sources.front().name;
        // A separate copy, which the job's closure captures by value, so the import does not
        // depend on `spooled`, a local of this handler.
        auto sources = spooled.sources;
        const auto job = queue_radio_import(
            deps, "radio_announcement", first, first, "Import de rappels",
            [sources](const ImportContext& ctx, const std::string& job_id) {
                return first_id(import_radio_announcements_from_files(ctx, sources, job_id));
            },
            spooled.dir);
        // The 202 carries only the job's id; the outcome of the import is not part of this answer.
        return Response::json(202, {{"job_id", job}});
    }, {.body = http::BodyKind::multipart});
    group.post("/api/radio/announcements/play-now", [deps](Request& r) { return play_now(deps, r); },
               {.body = http::BodyKind::json, .schema = play_schema});
    group.put("/api/radio/announcements/{announcement_id:int}", [deps](Request& r) { return update_announcement(deps, r); },
              {.body = http::BodyKind::json, .schema = update_schema});
    group.del("/api/radio/announcements/{announcement_id:int}",
              [deps](Request& r) { return delete_announcement(deps, r); });

    group.get("/api/radio/announcement-rules", [deps](Request&) {
        db::Session session(deps.engine);
        json body = json::array();
        for (const auto& rule : store::list_announcement_rules(session)) body.push_back(rule_json(rule));
        return Response::json(body);
    });
    group.post("/api/radio/announcement-rules", [deps](Request& r) {
        // Read before a session is opened, so an invalid rule is refused without touching the
        // database.
        const auto rule = read_rule_input(*r.json);
        db::Session session(deps.engine);
        const auto id = store::insert_announcement_rule(session, rule_settings(rule));
        session.commit();
        rules_changed(deps);
        return Response::json(201, rule_json(require_rule(session, id)));
    }, {.body = http::BodyKind::json, .schema = rule_input_schema()});
    group.put("/api/radio/announcement-rules/{rule_id:int}", [deps](Request& r) {
        const auto id = r.path_int("rule_id");
        // Checked ahead of the lookup to fix the order of refusals: a bad time answers 422 even
        // for an unknown rule, then comes the 404, then the 400 for a missing field.
        // read_rule_input repeats this check harmlessly.
        check_rule_times(*r.json);
        db::Session session(deps.engine);
        require_rule(session, id);
        const auto rule = read_rule_input(*r.json);
        // A full replacement, unlike the announcement update: an omitted n_tracks is stored as
        // none and an omitted `enabled` turns the rule on.
        store::update_announcement_rule(session, id, rule_settings(rule));
        session.commit();
        rules_changed(deps);
        return Response::json(rule_json(require_rule(session, id)));
    }, {.body = http::BodyKind::json, .schema = rule_input_schema()});
    group.del("/api/radio/announcement-rules/{rule_id:int}", [deps](Request& r) {
        const auto id = r.path_int("rule_id");
        db::Session session(deps.engine);
        // Gives the 404 before the deletion, so listeners are not told of a change that did not
        // happen.
        require_rule(session, id);
        store::delete_announcement_rule(session, id);
        session.commit();
        rules_changed(deps);
        return Response::json({{"message", msg::RULE_DELETED}});
    });
}

}  // namespace zorvel::media
