#pragma once
//! Playlists: `playlists` with their `playlist_items` (videos), and what video playlists and
//! audio playlists share, as their tables have one shape: a named list and its positioned items.

#include "core/db/session.hpp"
#include "core/store/video_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::store {

/// Which pair of tables a playlist lives in; the table names stay inside the store.
enum class PlaylistTable { video, audio };

struct Playlist {
    std::int64_t id = 0;
    std::string name{};
    std::string created_at{};
};

struct PlaylistSummary {
    std::int64_t id = 0;
    std::string name{};
    std::string created_at{};
    std::int64_t item_count = 0;
    double total_duration_seconds = 0.0;  // items whose record is gone count for nothing
};

std::optional<Playlist> find_playlist(db::Session& session, PlaylistTable table, std::int64_t id);
/// By name, then id.
std::vector<PlaylistSummary> list_playlists(db::Session& session, PlaylistTable table);
/// Created now, with no item.
std::int64_t insert_playlist(db::Session& session, PlaylistTable table, const std::string& name);
void rename_playlist(db::Session& session, PlaylistTable table, std::int64_t id, const std::string& name);
void clear_playlist_items(db::Session& session, PlaylistTable table, std::int64_t id);
/// The playlist and its items.
void delete_playlist(db::Session& session, PlaylistTable table, std::int64_t id);
/// A new playlist named `name`, created now, holding a copy of every item of `source` in their order.
std::int64_t duplicate_playlist(db::Session& session, PlaylistTable table, std::int64_t source, const std::string& name);

struct VideoPlaylistItem {
    std::int64_t id = 0;
    std::int64_t position = 0;
    Video video{};
};

void insert_video_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t video_id,
                                std::int64_t position);
/// In play order (position, then id); items whose video is gone are left out.
std::vector<VideoPlaylistItem> video_playlist_items(db::Session& session, std::int64_t playlist_id);
/// Takes a video out of every playlist, before the video itself goes.
void remove_video_from_playlists(db::Session& session, std::int64_t video_id);

}  // namespace zorvel::store
