#pragma once
//! Records the callers read from the library, and the entries built from them for the cinema playback states.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::live {

/// A class video as the playback state needs it.
struct VideoRecord {
    std::int64_t id = 0;
    std::string title{};
    std::optional<double> duration_seconds{};
    std::optional<std::string> program{};
    /// Path of the thumbnail file; only its file name reaches the clients.
    std::optional<std::string> thumbnail_path{};
};

/// A background; `is_image` tells a still image from a looping animation.
struct BackgroundRecord {
    std::int64_t id = 0;
    std::string title{};
    bool is_image = false;
};

/// A track of an audio course.
struct AudioTrackRecord {
    std::int64_t id = 0;
    std::optional<std::int64_t> number{};
    std::string title{};
    std::optional<double> duration_seconds{};
};

/// An audio course with its tracks in play order; the background fields describe its background when it
/// has one that still exists.
struct AudioCourseRecord {
    std::int64_t id = 0;
    std::string title{};
    std::optional<std::string> program{};
    std::optional<std::int64_t> background_id{};
    std::optional<std::string> background_title{};
    bool background_is_image = false;
    std::vector<AudioTrackRecord> tracks{};
};

/// A track of an audio playlist, with the background chosen for it in the playlist (if any).
struct AudioPlaylistTrackRecord {
    AudioTrackRecord track{};
    std::optional<std::int64_t> background_id{};
    std::optional<std::string> background_title{};
    bool background_is_image = false;
};

/// The last component of a path ("a/b/c.jpg" -> "c.jpg"), for the thumbnail URL of a video entry.
std::string file_name_of(const std::string& path);

// The entries the states hold. Their members are those the clients read, declared in the order the
// clients read them; playback_json writes them.

/// A class video: the current video, or an item of the playlist.
struct VideoEntry {
    std::int64_t id = 0;
    std::string title{};
    std::optional<double> duration_seconds{};
    std::optional<std::string> program{};
    /// The thumbnail's file name, which the clients put after the thumbnails' address.
    std::optional<std::string> thumbnail_url{};
};

struct BackgroundEntry {
    std::int64_t id = 0;
    std::string title{};
    bool is_image = false;
};

/// The background an audio playlist chose for one of its tracks; its id is empty (or 0) when it chose none.
struct PlaylistTrackBackground {
    std::optional<std::int64_t> id{};
    std::optional<std::string> title{};
    bool is_image = false;
};

/// A track of the coach: a course's tracks have no playlist background; an audio playlist's tracks always
/// carry one, written even when it names no background, so that clients tell the two apart.
struct AudioTrackEntry {
    std::int64_t id = 0;
    std::optional<std::int64_t> number{};
    std::string title{};
    std::optional<double> duration_seconds{};
    std::optional<PlaylistTrackBackground> playlist_background{};
};

/// What the coach plays: an audio course, or an audio playlist run as a course (no program, no background).
struct AudioCourseEntry {
    std::int64_t id = 0;
    std::string title{};
    std::optional<std::string> program{};
    std::optional<std::int64_t> background_id{};
};

VideoEntry video_entry(const VideoRecord& video);
BackgroundEntry background_entry(const BackgroundRecord& background);
AudioTrackEntry audio_track_entry(const AudioTrackRecord& track);
AudioTrackEntry audio_track_entry(const AudioPlaylistTrackRecord& item);
AudioCourseEntry audio_course_entry(const AudioCourseRecord& course);

std::vector<VideoEntry> video_entries(const std::vector<VideoRecord>& videos);
std::vector<AudioTrackEntry> audio_track_entries(const std::vector<AudioTrackRecord>& tracks);
std::vector<AudioTrackEntry> audio_track_entries(const std::vector<AudioPlaylistTrackRecord>& items);

}  // namespace zorvel::live
