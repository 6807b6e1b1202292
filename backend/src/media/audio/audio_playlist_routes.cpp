// Routes of /api/audio-playlists: mixed editions of tracks from any courses, each with an
// optional background of its own.
#include "core/db/session.hpp"
#include "core/store/audio_course_store.hpp"
#include "core/store/audio_playlist_store.hpp"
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
    // Nothing is committed here: when an id turns out to be missing, the items inserted before it
    // are still pending in the caller's session, and the exception leaves their fate to that
    // transaction.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!store::audio_track_exists(session, item.ref_id)) {
            throw http::HttpError(400, msg::track_missing(item.ref_id));
        }
        if (item.background_id && !store::background_exists(session, *item.background_id)) {
            throw http::HttpError(400, msg::background_missing(*item.background_id));
        }
        // An item without a position takes its index in the request: of three items where only the
        // second gives a position, 7, the positions passed on are 0, 7 and 2. Given positions are
        // not checked for gaps or duplicates.
        store::insert_audio_playlist_item(session, playlist_id, item.ref_id,
                                          item.position.value_or(static_cast<std::int64_t>(i)), item.background_id);
    }
}

// A background deleted since it was chosen reads as none: the item stays.
std::pair<json, double> items(db::Session& session, std::int64_t id) {
    json items = json::array();
    double total = 0.0;
    for (const auto& item : store::audio_playlist_items(session, id)) {
        // A track of unknown length counts as zero, so lengths of 180, none and 200 seconds give a
        // total of 380.
        total += item.track.duration_seconds.value_or(0.0);
        json background = nullptr;
        if (item.background_id) {
            // A set background_id is taken to mean that the title and path are set too, so the
            // store has to fill the three together or leave all of them empty.
            background = {{"id", *item.background_id},
                          {"title", *item.background_title},
                          {"is_image", core::is_image_background(*item.background_path)}};
        }
        items.push_back({{"id", item.id},
                         {"position", item.position},
                         {"track", track_with_course_json(item.track)},
                         {"background", std::move(background)}});
    }
    return {std::move(items), total};
}

}  // namespace

// Hands the shared playlist routes what is particular to audio: the path, the table, the texts and
// the two functions above, one writing a playlist's items and the other reading them back with
// their total duration.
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
