// Routes of /api/radio/playlists: hand-made radio playlists and the one default ambience.
#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/store/radio_playlist_store.hpp"
#include "core/store/radio_track_store.hpp"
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

// Handlers that change an existing playlist call this before their first write, so an unknown id
// ends in a 404 with nothing changed.
store::RadioPlaylist require_playlist(db::Session& session, std::int64_t id) {
    auto playlist = store::find_radio_playlist(session, id);
    if (!playlist) throw http::HttpError(404, std::string(msg::PLAYLIST_NOT_FOUND));
    return *std::move(playlist);
}

// An absent text becomes JSON null, so the key is present in the answer either way.
json opt_text(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// Tracks of unknown length count as 0, so the total can be too low: 200.5, unknown and 180 give
// 380.5.
double total_duration(const std::vector<store::RadioPlaylistItem>& items) {
    double total = 0.0;
    for (const auto& item : items) total += item.track.duration_seconds.value_or(0.0);
    return total;
}

// Reads the playlist and its items from the store again. Handlers that change a playlist call it
// after their commit, so the answer shows what was stored rather than what was sent.
json detail(db::Session& session, std::int64_t id) {
    const auto playlist = require_playlist(session, id);
    const auto items = store::radio_playlist_items(session, id);
    json list = json::array();
    for (const auto& item : items) {
        const auto& t = item.track;
        // The outer id is that of the playlist entry, the inner one that of the track. They must
        // not be mixed up: the same track can fill several entries, each with its own id.
        list.push_back({{"id", item.id},
                        {"position", item.position},
                        {"track",
                         {{"id", t.id},
                          {"title", t.title},
                          {"artist", opt_text(t.artist)},
                          {"album", opt_text(t.album)},
                          {"duration_seconds", t.duration_seconds ? json(*t.duration_seconds) : json(nullptr)},
                          {"has_cover", t.has_cover()}}}});
    }
    // Every inner list is a pair starting with a string, which makes nlohmann build an object
    // instead of an array; ordered_json keeps the keys in the order written here.
    return {{"id", id},
            {"name", playlist.name},
            {"is_default", playlist.is_default},
            {"created_at", playlist_created_at_text(playlist.created_at)},
            {"items", std::move(list)},
            {"total_duration_seconds", total_duration(items)}};
}

// The short form used by the list route. It loads the items to work out the duration and the
// cover, and asks the store for the count separately, so the cost of listing grows with the number
// of playlists and their items.
json summary(db::Session& session, const store::RadioPlaylist& playlist) {
    const auto id = playlist.id;
    const auto items = store::radio_playlist_items(session, id);
    json cover = nullptr;
    // The first track with a cover, in the order the store returns the items, stands for the
    // playlist: no cover, 7, 9 gives 7. Without any cover the field stays null.
    for (const auto& item : items) {
        if (item.track.has_cover()) {
            cover = item.track.id;
            break;
        }
    }
    return {{"id", id},
            {"name", playlist.name},
            {"is_default", playlist.is_default},
            {"created_at", playlist_created_at_text(playlist.created_at)},
            {"item_count", store::radio_playlist_item_count(session, id)},
            {"total_duration_seconds", total_duration(items)},
            {"cover_track_id", cover}};
}

// Reads the body without checking it, so the route must be registered with a JSON body and a
// schema that requires a string "name". The trimmed name is what gets stored and logged.
std::string playlist_name(const Request& req) {
    auto name = trim_white_space((*req.json)["name"].get<std::string>());
    if (name.empty()) throw http::HttpError(400, std::string(msg::PLAYLIST_NAME_EMPTY));
    return name;
}

// Answers 400 rather than 404 because the bad id comes from the request body; 404 is kept for the
// playlist named in the path.
void require_track(db::Session& session, std::int64_t track_id) {
    if (!store::radio_track_exists(session, track_id))
        throw http::HttpError(400, msg::track_missing(track_id));
}

// A missing list means an empty one. On the replacing PUT this empties the playlist, so a client
// that only wants to rename it must send the current tracks again.
std::vector<std::int64_t> track_ids(const Request& req) {
    const auto& body = *req.json;
    if (!body.contains("track_ids") || body["track_ids"].is_null()) return {};
    return body["track_ids"].get<std::vector<std::int64_t>>();
}

// Delete then insert in the request's one transaction: readers see the old or the new sequence.
void replace_items(db::Session& session, std::int64_t id, const std::vector<std::int64_t>& tracks) {
    // Must come before the inserts, or it would remove the new items too.
    store::clear_radio_playlist_items(session, id);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // An unknown track throws after the old items were cleared, so callers must commit only
        // once this function has returned.
        require_track(session, tracks[i]);
        // Positions follow the list from 0, and duplicates are kept: 7, 9, 7 is stored as 7 at 0,
        // 9 at 1 and 7 at 2.
        store::insert_radio_playlist_item(session, id, tracks[i], static_cast<std::int64_t>(i));
    }
}

}  // namespace

// Each handler captures the shared engine pointer by value, which keeps the engine alive as long
// as the routes, and opens its own session for each request.
void add_radio_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine) {
    using http::Field;
    using http::FieldType;
    // Shared by creation and replacement: the name is required in both, while the track list may
    // be left out.
    const http::BodySchema input_schema{
        {Field{.name = "name", .type = FieldType::string, .required = true, .nullable = false, .label = true},
         Field{.name = "track_ids", .type = FieldType::integer_list, .nullable = false}}};
    const http::BodySchema add_schema{
        {Field{.name = "track_id", .type = FieldType::integer, .required = true, .nullable = false}}};

    group.get("/api/radio/playlists", [engine](Request&) {
        db::Session session(engine);
        json body = json::array();
        for (const auto& playlist : store::list_radio_playlists(session)) body.push_back(summary(session, playlist));
        return Response::json(body);
    });
    group.get("/api/radio/playlists/{playlist_id:int}", [engine](Request& r) {
        db::Session session(engine);
        return Response::json(detail(session, r.path_int("playlist_id")));
    });
    group.post("/api/radio/playlists", [engine](Request& r) {
        // The name and tracks are read before a session is opened, so a blank name is refused
        // without touching the database.
        const auto name = playlist_name(r);
        const auto tracks = track_ids(r);
        db::Session session(engine);
        const auto id = store::insert_radio_playlist(session, name);
        replace_items(session, id, tracks);
        session.commit();
        // Logged after the commit, so a creation refused for an unknown track leaves no activity
        // entry.
        db::log_activity(session, "radio_playlist_created", fmt::format("{} ({} morceau(x))", name, tracks.size()));
        return Response::json(detail(session, id));
    }, {.body = http::BodyKind::json, .schema = input_schema});
    group.put("/api/radio/playlists/{playlist_id:int}", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        require_playlist(session, id);
        // Read after the playlist check, so an unknown id answers 404 even when the name is blank
        // too.
        const auto name = playlist_name(r);
        store::rename_radio_playlist(session, id, name);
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
        // Adds to the existing items instead of replacing them. Nothing here refuses a track
        // already in the playlist, and the route writes no activity entry.
        store::append_radio_playlist_item(session, id, track);
        session.commit();
        return Response::json(detail(session, id));
    }, {.body = http::BodyKind::json, .schema = add_schema});
    group.put("/api/radio/playlists/{playlist_id:int}/default", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        // Serves both as the existence check and as the source of the name for the activity entry.
        const auto name = require_playlist(session, id).name;
        store::make_default_radio_playlist(session, id);
        session.commit();
        db::log_activity(session, "radio_playlist_set_default", name);
        return Response::json(detail(session, id));
    });
    group.del("/api/radio/playlists/{playlist_id:int}/default", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        // Called only for its 404; the returned playlist is not needed, since this route logs
        // nothing.
        require_playlist(session, id);
        store::unset_default_radio_playlist(session, id);
        session.commit();
        return Response::json(detail(session, id));
    });
    group.del("/api/radio/playlists/{playlist_id:int}", [engine](Request& r) {
        const auto id = r.path_int("playlist_id");
        db::Session session(engine);
        // The name has to be taken before the deletion, as the activity entry below still needs
        // it.
        const auto name = require_playlist(session, id).name;
        store::delete_radio_playlist(session, id);
        session.commit();
        db::log_activity(session, "radio_playlist_deleted", name);
        // Answers with a message, because detail() would throw a 404 for the playlist just
        // deleted.
        return Response::json({{"message", msg::PLAYLIST_DELETED}});
    });
}

}  // namespace zorvel::media
