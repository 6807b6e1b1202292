#pragma once
//! The items of the audio playlists (`audio_playlist_items`): tracks of any course, each with an
//! optional background. The playlists themselves share the playlist store with the video ones.

#include "core/db/session.hpp"
#include "core/store/audio_course_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::store {

struct AudioPlaylistItem {
    std::int64_t id = 0;
    std::int64_t position = 0;
    TrackWithCourse track{};
    /// All three empty when the item has no background or its background was deleted since.
    std::optional<std::int64_t> background_id{};
    std::optional<std::string> background_title{};
    std::optional<std::string> background_path{};
};

void insert_audio_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t track_id,
                                std::int64_t position, std::optional<std::int64_t> background_id);
/// In play order (position, then id); items whose track is gone are left out.
std::vector<AudioPlaylistItem> audio_playlist_items(db::Session& session, std::int64_t playlist_id);
/// Takes every track of a course out of the audio playlists, before the course goes.
void remove_course_from_audio_playlists(db::Session& session, std::int64_t course_id);

}  // namespace zorvel::store
