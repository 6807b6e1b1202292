#pragma once
//! Bringing one video file into the class-video library: probe, refuse DRM, convert when the
//! kiosk cannot play it, move, thumbnail, and the `videos` row.

#include "core/store/video_store.hpp"
#include "media/import_context.hpp"

#include <filesystem>
#include <string_view>

namespace zorvel::media {

/// Imports `src_path` (consumed on success) under the given name (title and disk name come from
/// it). `source` is "upload" or "watched_folder". Returns the new row; throws with a French
/// message, leaving no row and no library file behind. The job's final stage is the caller's.
store::Video import_video(const ImportContext& ctx, const std::filesystem::path& src_path, std::string_view original_filename,
                          std::string_view source, std::string_view job_id = {});

}  // namespace zorvel::media
