#pragma once
//! The normalising conversion: into MP4 with fast start, re-encoding only what must be.

#include "media/compatibility.hpp"
#include "media/media_tools.hpp"
#include "media/video_metadata.hpp"

#include "media/conversion_progress.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::media {

/// The ffmpeg command line of the conversion. Streams are copied unless an action names them.
std::vector<std::string> normalize_arguments(const std::filesystem::path& input_path,
                                             const std::filesystem::path& output_path,
                                             const std::vector<NormalizationAction>& actions,
                                             const VideoMetadata& source, const std::string& ffmpeg = "ffmpeg");

/// Converts `input_path` into `output_path` (a ".mp4" name) and returns `output_path`.
/// `source_metadata` spares a second probe when the caller has one. `progress`, when given, gets
/// a reading about twice a second while ffmpeg converts (on this thread). A failed conversion may
/// leave a partial output: removing it is the caller's business. Throws MediaError.
std::filesystem::path normalize_video(const std::filesystem::path& input_path,
                                      const std::filesystem::path& output_path,
                                      const std::vector<NormalizationAction>& actions,
                                      const std::optional<VideoMetadata>& source_metadata = std::nullopt,
                                      const MediaTools& tools = {},
                                      const std::function<void(const ConversionProgress&)>& progress = nullptr);

}  // namespace zorvel::media
