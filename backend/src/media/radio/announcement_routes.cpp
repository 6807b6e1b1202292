// Routes of the announcement pool and its rules: /api/radio/announcements and
// /api/radio/announcement-rules.
#include "core/db/activity_log.hpp"
#include "core/db/enums.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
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

json announcement_json(const db::Row& row) {
    const auto duration = row.get_opt_double("duration_seconds");
    return {{"id", row.get_int("id")},
            {"description", row.get_text("description")},
            {"duration_seconds", duration ? json(*duration) : json(nullptr)},
            {"enabled", row.get_bool("enabled")}};
}

db::Row require_announcement(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_announcements WHERE id = ?", {id});
    if (!row) throw http::HttpError(404, std::string(msg::ANNOUNCEMENT_NOT_FOUND));
    return std::move(*row);
}

Response upload_announcement(const RadioRouteDeps& deps, Request& req) {
    const auto given = req.form_value("description");
    if (!given) throw http::ValidationError({{"missing", {"body", "description"}, "Field required", nullptr}});
    const auto description = trim_white_space(*given);
    if (description.empty()) throw http::HttpError(400, std::string(msg::DESCRIPTION_REQUIRED));
    const auto upload = take_upload(req, "Erreur lors de la réception du rappel");
    struct Remove {
        const std::filesystem::path& file;
        ~Remove() { remove_if_present(file); }
    } remove_upload{upload.path};
    const ImportContext ctx{deps.settings, deps.engine, &deps.jobs, deps.tools};
    db::Session session(deps.engine);
    try {
        const auto row = import_radio_announcement(ctx, {upload.path, upload.filename}, description, session);
        return Response::json(201, announcement_json(row));
    } catch (const MediaError& e) {
        throw http::HttpError(400, std::string(e.what()));
    } catch (const std::exception& e) {
        log()->error("Import de rappel échoué : {}", e.what());
        throw http::HttpError(400, msg::import_impossible(e.what()));
    }
}

Response update_announcement(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("announcement_id");
    const auto& body = *req.json;
    db::Session session(deps.engine);
    require_announcement(session, id);
    if (body.contains("description")) {
        const auto text = body["description"].is_string() ? trim_white_space(body["description"].get<std::string>()) : "";
        if (text.empty()) throw http::HttpError(400, std::string(msg::DESCRIPTION_EMPTY));
        session.execute("UPDATE radio_announcements SET description = ? WHERE id = ?", {text, id});
    }
    if (body.contains("enabled")) {
        const bool enabled = body["enabled"].is_boolean() && body["enabled"].get<bool>();
        session.execute("UPDATE radio_announcements SET enabled = ? WHERE id = ?", {std::int64_t{enabled}, id});
    }
    session.commit();
    return Response::json(announcement_json(require_announcement(session, id)));
}

Response delete_announcement(const RadioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("announcement_id");
    db::Session session(deps.engine);
    const auto file = library_file_or_404(require_announcement(session, id).get_text("file_path"),
                                          deps.settings.radio_announcements_dir, fmt::format("rappel {}", id));
    session.execute("DELETE FROM radio_announcements WHERE id = ?", {id});
    session.commit();
    if (const auto error = remove_if_present(file); !error.empty())
        log()->error("Suppression de fichier rappel impossible ({}) : {}", file.string(), error);
    return Response::json({{"message", msg::ANNOUNCEMENT_DELETED}});
}

Response play_now(const RadioRouteDeps& deps, Request& req) {
    const auto& body = *req.json;
    db::Session session(deps.engine);
    std::optional<db::Row> chosen;
    const bool named = body.contains("announcement_id") && body["announcement_id"].is_number_integer() &&
                       body["announcement_id"].get<std::int64_t>() != 0;
    if (named) {
        chosen = session.query_one("SELECT id, description FROM radio_announcements WHERE id = ? AND enabled = 1",
                                   {body["announcement_id"].get<std::int64_t>()});
    } else {
        auto candidates = session.query("SELECT id, description FROM radio_announcements WHERE enabled = 1 ORDER BY id");
        if (!candidates.empty()) {
            thread_local std::mt19937_64 random{std::random_device{}()};
            chosen = candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(random)];
        }
    }
    if (!chosen) throw http::HttpError(404, std::string(msg::NO_ANNOUNCEMENT_AVAILABLE));
    const auto id = chosen->get_int("id");
    const auto description = chosen->get_text("description");
    // The radio lives on the event loop; the database work above stays off it.
    deps.play_announcement(id, description);
    db::log_activity(session, "radio_announcement_played", description);
    return Response::json({{"id", id}, {"description", description}});
}

void rules_changed(const RadioRouteDeps& deps) {
    if (deps.announcement_rules_changed) deps.announcement_rules_changed();
}

json rule_json(const db::Row& row) {
    const auto opt_int = [&](const char* c) {
        const auto v = row.get_opt_int(c);
        return v ? json(*v) : json(nullptr);
    };
    json times = nullptr;
    if (const auto text = row.get_opt_text("times_of_day")) {
        try {
            times = json::parse(*text);
        } catch (const std::exception&) {
            times = nullptr;
        }
    }
    return {{"id", row.get_int("id")},
            {"rule_type", row.get_text("rule_type")},
            {"n_tracks", opt_int("n_tracks")},
            {"interval_minutes", opt_int("interval_minutes")},
            {"times_of_day", times},
            {"enabled", row.get_bool("enabled")}};
}

db::Row require_rule(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_announcement_rules WHERE id = ?", {id});
    if (!row) throw http::HttpError(404, std::string(msg::RULE_NOT_FOUND));
    return std::move(*row);
}

std::vector<db::Value> rule_values(const AnnouncementRuleInput& rule) {
    return {rule.rule_type, db::nullable(rule.n_tracks), db::nullable(rule.interval_minutes),
            db::nullable(rule.times_of_day_text()), std::int64_t{rule.enabled}};
}

}  // namespace

void add_radio_announcement_routes(http::RouteGroup& group, const RadioRouteDeps& deps) {
    using http::Field;
    using http::FieldType;
    const http::BodySchema update_schema{{Field{"description", FieldType::string}, Field{"enabled", FieldType::boolean}}};
    const http::BodySchema play_schema{{Field{"announcement_id", FieldType::integer}}};

    group.get("/api/radio/announcements", [deps](Request&) {
        db::Session session(deps.engine);
        json body = json::array();
        for (const auto& row : session.query("SELECT * FROM radio_announcements ORDER BY imported_at DESC, id DESC"))
            body.push_back(announcement_json(row));
        return Response::json(body);
    });
    group.post("/api/radio/announcements/upload", [deps](Request& r) { return upload_announcement(deps, r); },
               {.body = http::BodyKind::multipart});
    group.post("/api/radio/announcements/upload-batch", [deps](Request& r) {
        auto spooled = spool_file_parts(deps, r, "files", "Erreur lors de la réception des rappels");
        const auto first = spooled.sources.front().name;
        auto sources = spooled.sources;
        const auto job = queue_radio_import(
            deps, "radio_announcement", first, first, "Import de rappels",
            [sources](const ImportContext& ctx, const std::string& job_id) {
                return import_radio_announcements_from_files(ctx, sources, job_id);
            },
            spooled.dir);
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
        for (const auto& row : session.query("SELECT * FROM radio_announcement_rules ORDER BY created_at, id"))
            body.push_back(rule_json(row));
        return Response::json(body);
    });
    group.post("/api/radio/announcement-rules", [deps](Request& r) {
        const auto rule = read_rule_input(*r.json);
        db::Session session(deps.engine);
        auto values = rule_values(rule);
        values.push_back(db::utc_now_text());
        const auto id = session
                            .execute("INSERT INTO radio_announcement_rules (rule_type, n_tracks, interval_minutes, "
                                     "times_of_day, enabled, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                                     std::move(values))
                            .last_insert_id;
        session.commit();
        rules_changed(deps);
        return Response::json(201, rule_json(require_rule(session, id)));
    }, {.body = http::BodyKind::json, .schema = rule_input_schema()});
    group.put("/api/radio/announcement-rules/{rule_id:int}", [deps](Request& r) {
        const auto id = r.path_int("rule_id");
        check_rule_times(*r.json);
        db::Session session(deps.engine);
        require_rule(session, id);
        const auto rule = read_rule_input(*r.json);
        auto values = rule_values(rule);
        values.push_back(id);
        session.execute("UPDATE radio_announcement_rules SET rule_type = ?, n_tracks = ?, interval_minutes = ?, "
                        "times_of_day = ?, enabled = ? WHERE id = ?",
                        std::move(values));
        session.commit();
        rules_changed(deps);
        return Response::json(rule_json(require_rule(session, id)));
    }, {.body = http::BodyKind::json, .schema = rule_input_schema()});
    group.del("/api/radio/announcement-rules/{rule_id:int}", [deps](Request& r) {
        const auto id = r.path_int("rule_id");
        db::Session session(deps.engine);
        require_rule(session, id);
        session.execute("DELETE FROM radio_announcement_rules WHERE id = ?", {id});
        session.commit();
        rules_changed(deps);
        return Response::json({{"message", msg::RULE_DELETED}});
    });
}

}  // namespace zorvel::media
