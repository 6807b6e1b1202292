#pragma once
//! Records the callers read from the library, and the entries built from them for the cinema playback states.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::live {

/// A class video as the playback state needs it.
struct VideoRecord {
    std::int64_t id = 0;
    std::string title;
    std::optional<double> duration_seconds;
    std::optional<std::string> program;
    /// Path of the thumbnail file; only its file name reaches the clients.
    std::optional<std::string> thumbnail_path;
};

/// A background; `is_image` tells a still image from a looping animation.
struct BackgroundRecord {
    std::int64_t id = 0;
    std::string title;
    bool is_image = false;
};

/// A track of an audio course.
struct AudioTrackRecord {
    std::int64_t id = 0;
    std::optional<std::int64_t> number;
    std::string title;
    std::optional<double> duration_seconds;
};

/// An audio course with its tracks in play order; the background fields describe its background when it
/// has one that still exists.
struct AudioCourseRecord {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> program;
    std::optional<std::int64_t> background_id;
    std::optional<std::string> background_title;
    bool background_is_image = false;
    std::vector<AudioTrackRecord> tracks;
};

/// A track of an audio playlist, with the background chosen for it in the playlist (if any).
struct AudioPlaylistTrackRecord {
    AudioTrackRecord track;
    std::optional<std::int64_t> background_id;
    std::optional<std::string> background_title;
    bool background_is_image = false;
};

/// The last component of a path ("a/b/c.jpg" -> "c.jpg"), for the thumbnail URL of a video entry.
std::string file_name_of(const std::string& path);

/// Members id, title, duration_seconds, program, thumbnail_url.
nlohmann::ordered_json video_entry(const VideoRecord& video);
/// Members id, title, is_image.
nlohmann::ordered_json background_entry(const BackgroundRecord& background);
/// Members id, number, title, duration_seconds.
nlohmann::ordered_json audio_track_entry(const AudioTrackRecord& track);
/// The track members, then background_id, background_title, background_is_image.
nlohmann::ordered_json audio_track_entry(const AudioPlaylistTrackRecord& item);

std::vector<nlohmann::ordered_json> video_entries(const std::vector<VideoRecord>& videos);
std::vector<nlohmann::ordered_json> audio_track_entries(const std::vector<AudioTrackRecord>& tracks);
std::vector<nlohmann::ordered_json> audio_track_entries(const std::vector<AudioPlaylistTrackRecord>& items);

}  // namespace zorvel::live
