#pragma once
//! Probing a media file with ffprobe, and reducing the probe to the video metadata record.

#include "media/media_tools.hpp"
#include "media/video_metadata.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace zorvel::media {

/// The parsed JSON document of `ffprobe -show_entries format=duration -show_streams`.
/// Blocks until ffprobe ends; throws MediaError (time-out, refusal, tool missing, bad output).
nlohmann::json get_video_info(const std::filesystem::path& file_path, const MediaTools& tools = {});

/// The metadata record of the file; `is_drm` also covers encrypted MP4 tracks that ffprobe
/// reports under their clear codec names. Throws like get_video_info.
VideoMetadata extract_metadata(const std::filesystem::path& file_path, const MediaTools& tools = {});

/// The file as a tool argument: absolute, so that a name can never be read as an option
/// ("-…") or as an ffmpeg protocol ("name:…").
std::string tool_path_argument(const std::filesystem::path& file_path);

}  // namespace zorvel::media
