// Routes of /api/radio/playlists: hand-made radio playlists and the one default ambience.
#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "media/audio/track_names.hpp"
#include "media/playlist_input.hpp"
#include "media/radio/radio_messages.hpp"
#include "media/radio/radio_routes.hpp"

namespace zorvel::media {

namespace msg = radio_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

db::Row require_playlist(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_playlists WHERE id = ?", {id});
    if (!row) throw http::HttpError(404, std::string(msg::PLAYLIST_NOT_FOUND));
    return std::move(*row);
}

// Items in position order whose track still exists.
std::vector<db::Row> item_rows(db::Session& session, std::int64_t playlist_id) {
    return session.query("SELECT i.id AS item_id, i.position, t.id, t.title, t.artist, t.album, t.duration_seconds, "
                         "t.cover_path FROM radio_playlist_items i JOIN radio_tracks t ON t.id = i.radio_track_id "
                         "WHERE i.playlist_id = ? ORDER BY i.position, i.id",
                         {playlist_id});
}

json opt_text(const db::Row& row, const char* column) {
    const auto v = row.get_opt_text(column);
    return v ? json(*v) : json(nullptr);
}

double total_duration(const std::vector<db::Row>& items) {
    double total = 0.0;
    for (const auto& item : items) total += item.get_opt_double("duration_seconds").value_or(0.0);
    return total;
}

json detail(db::Session& session, std::int64_t id) {
    const auto playlist = require_playlist(session, id);
    const auto items = item_rows(session, id);
    json list = json::array();
    for (const auto& item : items) {
        const auto duration = item.get_opt_double("duration_seconds");
        list.push_back({{"id", item.get_int("item_id")},
                        {"position", item.get_int("position")},
                        {"track",
                         {{"id", item.get_int("id")},
                          {"title", item.get_text("title")},
                          {"artist", opt_text(item, "artist")},
                          {"album", opt_text(item, "album")},
                          {"duration_seconds", duration ? json(*duration) : json(nullptr)},
                          {"has_cover", !item.is_null("cover_path")}}}});
    }
    return {{"id", id},
            {"name", playlist.get_text("name")},
            {"is_default", playlist.get_bool("is_default")},
            {"created_at", playlist_created_at_text(playlist.get_text("created_at"))},
            {"items", std::move(list)},
            {"total_duration_seconds", total_duration(items)}};
}

json summary(db::Session& session, const db::Row& playlist) {
    const auto id = playlist.get_int("id");
    const auto items = item_rows(session, id);
    json cover = nullptr;
    for (const auto& item : items) {
        if (!item.is_null("cover_path")) {
            cover = item.get_int("id");
            break;
        }
    }
    const auto count = session.query_one("SELECT COUNT(*) AS n FROM radio_playlist_items WHERE playlist_id = ?", {id});
    return {{"id", id},
            {"name", playlist.get_text("name")},
            {"is_default", playlist.get_bool("is_default")},
            {"created_at", playlist_created_at_text(playlist.get_text("created_at"))},
            {"item_count", count->get_int("n")},
            {"total_duration_seconds", total_duration(items)},
            {"cover_track_id", cover}};
}

std::string playlist_name(const Request& req) {
    auto name = trim_white_space((*req.json)["name"].get<std::string>());
    if (name.empty()) throw http::HttpError(400, std::string(msg::PLAYLIST_NAME_EMPTY));
    return name;
}

void require_track(db::Session& session, std::int64_t track_id) {
    if (!session.query_one("SELECT id FROM radio_tracks WHERE id = ?", {track_id}))
        throw http::HttpError(400, msg::track_missing(track_id));
}

std::vector<std::int64_t> track_ids(const Request& req) {
    const auto& body = *req.json;
    if (!body.contains("track_ids") || body["track_ids"].is_null()) return {};
    return body["track_ids"].get<std::vector<std::int64_t>>();
}

// Delete then insert in the request's one transaction: readers see the old or the new sequence.
void replace_items(db::Session& session, std::int64_t id, const std::vector<std::int64_t>& tracks) {
    session.execute("DELETE FROM radio_playlist_items WHERE playlist_id = ?", {id});
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        require_track(session, tracks[i]);
        session.execute("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (?, ?, ?)",
                        {id, tracks[i], static_cast<std::int64_t>(i)});
    }
}

}  // namespace

void add_radio_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine) {
    using http::Field;
    using http::FieldType;
    const http::BodySchema input_schema{
        {Field{.name = "name", .type = FieldType::string, .required = true, .nullable = false, .label = true},
         Field{.name = "track_ids", .type = FieldType::integer_list, .nullable = false}}};
    const http::BodySchema add_schema{
        {Field{.name = "track_id", .type = FieldType::integer, .required = true, .nullable = false}}};

    group.get("/api/radio/playlists", [engine](Request&) {
        db::Session session(engine);
        json body = json::array();
        for (const auto& row : session.query("SELECT * FROM radio_playlists ORDER BY is_default DESC, name, id"))
            body.push_back(summary(session, row));
        return Response::json(body);
    });
    group.get("/api/radio/playlists/{playlist_id:int}", [engine](Request& r) {
        db::Session session(engine);
        return Response::json(detail(session, r.path_int("playlist_id")));
    });
    group.post("/api/radio/playlists", [engine](Request& r) {
        const auto name = playlist_name(r);
        const auto tracks = track_ids(r);
        db::Session session(engine);
        const auto id = session
                            .execute("INSERT INTO radio_playlists (name, is_default, created_at) VALUES (?, 0, ?)",
                                     {name, db::utc_now_text()})
                            .last_insert_id;
        replace_items(session, id, tracks);
        session.commit();
        db::log_activity(session, "radio_playlist_created", fmt::format("{} ({} morceau(x))", name, tracks.size()));
        return Response::json(detail(session, id));
    }, {.body = http::BodyKind::json, .schema = input_schema});
    group.put("/api/radio/playlists/{playlist_id:int}", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        require_playlist(session, id);
        const auto name = playlist_name(r);
        session.execute("UPDATE radio_playlists SET name = ? WHERE id = ?", {name, id});
        replace_items(session, id, track_ids(r));
        session.commit();
        db::log_activity(session, "radio_playlist_updated", name);
        return Response::json(detail(session, id));
    }, {.body = http::BodyKind::json, .schema = input_schema});
    group.post("/api/radio/playlists/{playlist_id:int}/tracks", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        const auto track = (*r.json)["track_id"].get<std::int64_t>();
        db::Session session(engine);
        require_playlist(session, id);
        require_track(session, track);
        const auto next = session.query_one(
            "SELECT COALESCE(MAX(position) + 1, 0) AS next FROM radio_playlist_items WHERE playlist_id = ?", {id});
        session.execute("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (?, ?, ?)",
                        {id, track, next->get_int("next")});
        session.commit();
        return Response::json(detail(session, id));
    }, {.body = http::BodyKind::json, .schema = add_schema});
    group.put("/api/radio/playlists/{playlist_id:int}/default", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        const auto name = require_playlist(session, id).get_text("name");
        // One statement keeps the invariant: at most one default, whatever ran before.
        session.execute("UPDATE radio_playlists SET is_default = (id = ?) WHERE is_default = 1 OR id = ?", {id, id});
        session.commit();
        db::log_activity(session, "radio_playlist_set_default", name);
        return Response::json(detail(session, id));
    });
    group.del("/api/radio/playlists/{playlist_id:int}/default", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        require_playlist(session, id);
        session.execute("UPDATE radio_playlists SET is_default = 0 WHERE id = ?", {id});
        session.commit();
        return Response::json(detail(session, id));
    });
    group.del("/api/radio/playlists/{playlist_id:int}", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        const auto name = require_playlist(session, id).get_text("name");
        session.execute("DELETE FROM radio_playlist_items WHERE playlist_id = ?", {id});
        session.execute("DELETE FROM radio_playlists WHERE id = ?", {id});
        session.commit();
        db::log_activity(session, "radio_playlist_deleted", name);
        return Response::json({{"message", msg::PLAYLIST_DELETED}});
    });
}

}  // namespace zorvel::media
