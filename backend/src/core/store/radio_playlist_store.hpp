#pragma once
//! Radio playlists: `radio_playlists` and their `radio_playlist_items`, with at most one default.

#include "core/db/session.hpp"
#include "core/store/radio_track_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::store {

struct RadioPlaylist {
    std::int64_t id = 0;
    std::string name{};
    bool is_default = false;
    std::optional<std::string> cover_path{};
    std::string created_at{};
};

struct RadioPlaylistItem {
    std::int64_t id = 0;
    std::int64_t position = 0;
    RadioTrackInfo track{};
};

std::optional<RadioPlaylist> find_radio_playlist(db::Session& session, std::int64_t id);
/// The default first, then by name and id.
std::vector<RadioPlaylist> list_radio_playlists(db::Session& session);
/// The default ambience: the oldest playlist marked default, should there be more than one.
std::optional<RadioPlaylist> default_radio_playlist(db::Session& session);
/// In play order (position, then the order they were added); items whose track is gone are left out.
std::vector<RadioPlaylistItem> radio_playlist_items(db::Session& session, std::int64_t playlist_id);
/// Every item, those whose track is gone included.
std::int64_t radio_playlist_item_count(db::Session& session, std::int64_t playlist_id);
std::vector<std::string> radio_playlist_cover_paths(db::Session& session);

/// Created now, not the default, with no item.
std::int64_t insert_radio_playlist(db::Session& session, const std::string& name);
void rename_radio_playlist(db::Session& session, std::int64_t id, const std::string& name);
void clear_radio_playlist_items(db::Session& session, std::int64_t id);
void insert_radio_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t track_id,
                                std::int64_t position);
/// After the last item.
void append_radio_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t track_id);
/// This playlist becomes the only default.
void make_default_radio_playlist(db::Session& session, std::int64_t id);
void unset_default_radio_playlist(db::Session& session, std::int64_t id);
/// The playlist and its items.
void delete_radio_playlist(db::Session& session, std::int64_t id);
/// Takes a track out of every radio playlist, before the track itself goes.
void remove_track_from_radio_playlists(db::Session& session, std::int64_t track_id);

}  // namespace zorvel::store
