// Routes of /api/audio-playlists: mixed editions of tracks from any courses, each with an
// optional background of its own.
#include "core/db/session.hpp"
#include "core/store/background_store.hpp"
#include "core/streaming/media_stream.hpp"
#include "media/audio/audio_messages.hpp"
#include "media/audio/audio_routes.hpp"
#include "media/audio/course_json.hpp"
#include "media/playlist_resource.hpp"

#include <fmt/format.h>

namespace zorvel::media {

namespace msg = audio_messages;
using json = nlohmann::ordered_json;

namespace {

// The track is checked before the background, so a request naming both missing gets the track's message.
void insert_items(db::Session& session, std::int64_t playlist_id, const std::vector<PlaylistItemInput>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!session.query_one("SELECT id FROM audio_tracks WHERE id = ?", {item.ref_id})) {
            throw http::HttpError(400, msg::track_missing(item.ref_id));
        }
        if (item.background_id && !store::background_exists(session, *item.background_id)) {
            throw http::HttpError(400, msg::background_missing(*item.background_id));
        }
        session.execute("INSERT INTO audio_playlist_items (playlist_id, audio_track_id, position, background_id) "
                        "VALUES (?, ?, ?, ?)",
                        {playlist_id, item.ref_id, item.position.value_or(static_cast<std::int64_t>(i)),
                         db::nullable(item.background_id)});
    }
}

// A background deleted since it was chosen reads as none: the item stays.
std::pair<json, double> items(db::Session& session, std::int64_t id) {
    json items = json::array();
    double total = 0.0;
    for (const auto& row : session.query(
             std::string("SELECT i.id AS item_id, i.position, b.id AS background_id, b.title AS background_title, "
                         "b.file_path AS background_path, ") +
                 TRACK_WITH_COURSE_COLUMNS +
                 " FROM audio_playlist_items i JOIN audio_tracks t ON t.id = i.audio_track_id "
                 "JOIN audio_courses c ON c.id = t.audio_course_id LEFT JOIN backgrounds b ON b.id = i.background_id "
                 "WHERE i.playlist_id = ? ORDER BY i.position, i.id",
             {id})) {
        total += row.get_opt_double("duration_seconds").value_or(0.0);
        json background = nullptr;
        if (const auto background_id = row.get_opt_int("background_id")) {
            background = {{"id", *background_id},
                          {"title", row.get_text("background_title")},
                          {"is_image", core::is_image_background(row.get_text("background_path"))}};
        }
        items.push_back({{"id", row.get_int("item_id")},
                         {"position", row.get_int("position")},
                         {"track", track_with_course_json(row)},
                         {"background", std::move(background)}});
    }
    return {std::move(items), total};
}

}  // namespace

void add_audio_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine) {
    add_playlist_resource_routes(
        group, std::move(engine),
        {.path = "/api/audio-playlists",
         .table = store::PlaylistTable::audio,
         .ref_field = "audio_track_id",
         .with_background = true,
         .activity = "audio_playlist",
         .not_found = msg::PLAYLIST_NOT_FOUND,
         .deleted = msg::PLAYLIST_DELETED,
         .created_detail = [](const PlaylistInput& in) { return fmt::format("{} ({} piste(s))", in.name, in.items.size()); },
         .insert_items = insert_items,
         .items = items});
}

}  // namespace zorvel::media
