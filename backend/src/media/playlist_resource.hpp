#pragma once
//! The routes that video playlists and audio playlists share (list, read, create, replace,
//! delete, duplicate); a kind says only what differs: its tables, its items and its texts.

#include "core/db/engine.hpp"
#include "core/db/session.hpp"
#include "core/store/playlist_store.hpp"
#include "media/playlist_input.hpp"
#include "platform/http/router.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

struct PlaylistKind {
    std::string path;            // "/api/playlists"
    store::PlaylistTable table;
    std::string ref_field;       // the required id of each input item: "video_id"
    bool with_background = false;
    std::string activity;        // prefix of the activity events: "playlist" → "playlist_created"
    std::string_view not_found, deleted;
    /// The activity detail of a creation.
    std::function<std::string(const PlaylistInput&)> created_detail;
    /// Checks and inserts the items inside the caller's transaction; throws HttpError 400 on a
    /// missing record, which aborts the whole request.
    std::function<void(db::Session&, std::int64_t playlist_id, const std::vector<PlaylistItemInput>&)> insert_items;
    /// The items of a playlist in play order as answered, and the sum of their durations.
    std::function<std::pair<nlohmann::ordered_json, double>(db::Session&, std::int64_t playlist_id)> items;
};

void add_playlist_resource_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine, PlaylistKind kind);

}  // namespace zorvel::media
