#pragma once
//! Which ffmpeg programs the media toolkit runs, and how long each kind of run may last.

#include <chrono>
#include <string>

namespace zorvel::media {

inline constexpr int FFPROBE_TIMEOUT_SECONDS = 30;
inline constexpr int FFMPEG_THUMBNAIL_TIMEOUT_SECONDS = 30;
inline constexpr int FFMPEG_NORMALIZE_TIMEOUT_SECONDS = 1800;

/// The service always uses the defaults; tests shorten the limits or point at stand-in programs.
struct MediaTools {
    std::string ffprobe = "ffprobe";
    std::string ffmpeg = "ffmpeg";
    std::chrono::milliseconds probe_timeout = std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS);
    std::chrono::milliseconds thumbnail_timeout = std::chrono::seconds(FFMPEG_THUMBNAIL_TIMEOUT_SECONDS);
    std::chrono::milliseconds normalize_timeout = std::chrono::seconds(FFMPEG_NORMALIZE_TIMEOUT_SECONDS);
};

}  // namespace zorvel::media
