#pragma once
//! The length of an audio track, read with ffprobe.

#include "media/media_tools.hpp"

#include <filesystem>
#include <optional>

namespace zorvel::media {

/// Seconds, or none when ffprobe fails, times out, or reports no readable duration (logged).
/// Never throws: a track without a known length is still a track.
std::optional<double> extract_audio_duration(const std::filesystem::path& file, const MediaTools& tools = {});

}  // namespace zorvel::media
