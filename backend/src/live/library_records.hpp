#pragma once
//! The library rows that the playback commands and the scheduler hand to the playback states.

#include "core/db/session.hpp"
#include "live/playback_entries.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zorvel::live {

std::optional<VideoRecord> find_video(db::Session& session, std::int64_t video_id);
std::optional<BackgroundRecord> find_background(db::Session& session, std::int64_t background_id);
/// The course with its tracks in ascending position and its background, when that exists.
std::optional<AudioCourseRecord> find_audio_course(db::Session& session, std::int64_t course_id);

struct PlaylistRecords {
    std::int64_t id = 0;
    std::string name;
    std::vector<VideoRecord> videos;  // in ascending position; items whose video is gone are skipped
};
std::optional<PlaylistRecords> find_playlist(db::Session& session, std::int64_t playlist_id);

struct AudioPlaylistRecords {
    std::int64_t id = 0;
    std::string name;
    std::vector<AudioPlaylistTrackRecord> tracks;  // ascending position; items whose track is gone are skipped
};
std::optional<AudioPlaylistRecords> find_audio_playlist(db::Session& session, std::int64_t playlist_id);

}  // namespace zorvel::live
