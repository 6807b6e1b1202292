#pragma once
//! Whether the kiosk browser can play a file as it is, and which conversions make it playable.

#include "media/video_metadata.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

/// Video codecs an animated background may keep: it loops without end and restarts the
/// hardware decoder on every turn, so only the cheapest decoder is allowed.
inline constexpr std::array<std::string_view, 1> COMPATIBLE_VIDEO_CODECS = {"h264"};
/// Video codecs a class video may keep.
inline constexpr std::array<std::string_view, 3> COMPATIBLE_COURSE_VIDEO_CODECS = {"h264", "hevc", "vp9"};

/// Listed in this order when several apply.
enum class NormalizationAction { recode_video, recode_audio, recode_container, remux_faststart };

std::string_view action_name(NormalizationAction action);

struct CompatibilityVerdict {
    bool is_compatible = false;  // container, video and audio acceptable (fast start aside)
    bool needs_normalization = false;
    std::vector<NormalizationAction> actions;
    std::optional<std::string> error;  // set for DRM files only

    bool operator==(const CompatibilityVerdict&) const = default;
};

/// The decision itself. `extension` is the file's extension in any case ("" when none);
/// `is_faststart` is asked only for an MP4 container with a video stream.
CompatibilityVerdict decide_compatibility(const VideoMetadata& metadata, std::string_view extension,
                                          bool strict_video_codec, const std::function<bool()>& is_faststart);

/// The decision for the file at `file_path`, reading its boxes when fast start matters.
CompatibilityVerdict check_compatibility(const VideoMetadata& metadata, const std::filesystem::path& file_path,
                                         bool strict_video_codec = false);

nlohmann::ordered_json to_json(const CompatibilityVerdict& verdict);

}  // namespace zorvel::media
