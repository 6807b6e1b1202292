#pragma once
//! One JPEG frame of a video as its thumbnail, with fallbacks for short or odd files.

#include "media/media_tools.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace zorvel::media {

/// Where the attempts seek, in seconds: at a tenth of the video (at least 1 s, 5 s when the
/// duration is unknown), then near the start, then at the very start.
struct ThumbnailPlan {
    double first = 5.0;
    std::optional<double> fallback;  // skipped when the first offset already is 0.1
    double last = 0.0;

    bool operator==(const ThumbnailPlan&) const = default;
};

ThumbnailPlan plan_thumbnail(std::optional<double> duration);

/// Seconds as ffmpeg's -ss takes them: plain decimal, never exponent form ("5.0", "0.005").
std::string format_seconds(double seconds);

/// Writes "thumb_<32 hex>.jpg" into `thumbnail_dir` (created if missing) and returns its path.
/// Throws MediaError when every attempt ended in a refusal or an empty file, or at once on a
/// time-out or when ffmpeg cannot be started.
std::filesystem::path generate_thumbnail(const std::filesystem::path& video_path,
                                         const std::filesystem::path& thumbnail_dir,
                                         std::optional<double> duration, const MediaTools& tools = {});

}  // namespace zorvel::media
