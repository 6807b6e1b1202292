// Routes of /api/playlists: named, ordered sequences of class videos.
#include "core/db/session.hpp"
#include "core/store/playlist_store.hpp"
#include "core/store/video_store.hpp"
#include "media/library_json.hpp"
#include "media/library_messages.hpp"
#include "media/library_routes.hpp"
#include "media/playlist_resource.hpp"

#include <fmt/format.h>

namespace zorvel::media {

namespace msg = library_messages;
using json = nlohmann::ordered_json;

namespace {

// Inserts in list order on the caller's session and leaves the commit to the caller. A missing
// video found at the third item throws after two inserts, which the caller then never commits.
void insert_items(db::Session& session, std::int64_t playlist_id, const std::vector<PlaylistItemInput>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!store::video_exists(session, item.ref_id)) {
            throw http::HttpError(400, msg::video_missing_for_playlist(item.ref_id));
        }
        // The fallback is the index in the list, not the previous position plus one: positions 5,
        // none, none are stored as 5, 1, 2.
        store::insert_video_playlist_item(session, playlist_id, item.ref_id,
                                          item.position.value_or(static_cast<std::int64_t>(i)));
    }
}

std::pair<json, double> items(db::Session& session, std::int64_t id) {
    json items = json::array();
    double total = 0.0;
    for (const auto& item : store::video_playlist_items(session, id)) {
        // A video of unknown length adds 0: durations 600, none and 900 give a total of 1500.
        total += item.video.duration_seconds.value_or(0.0);
        // The local array hides the function of the same name inside this body.
        items.push_back({{"id", item.id}, {"position", item.position}, {"video", playlist_video_json(item.video)}});
    }
    return {std::move(items), total};
}

}  // namespace

// Without backgrounds, a "background_id" sent in an item is neither checked nor kept.
void add_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine) {
    add_playlist_resource_routes(
        group, std::move(engine),
        {.path = "/api/playlists",
         .table = store::PlaylistTable::video,
         .ref_field = "video_id",
         .with_background = false,
         .activity = "playlist",
         .not_found = msg::PLAYLIST_NOT_FOUND,
         .deleted = msg::PLAYLIST_DELETED,
         .created_detail = [](const PlaylistInput& in) { return fmt::format("{} ({} cours)", in.name, in.items.size()); },
         .insert_items = insert_items,
         .items = items});
}

}  // namespace zorvel::media
