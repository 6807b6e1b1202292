#pragma once
//! The manual normalisation of a library video, run on the transcoding thread.

#include "media/compatibility.hpp"
#include "media/import_context.hpp"
#include "media/video_metadata.hpp"

#include <cstdint>
#include <vector>

namespace zorvel::media {

/// Converts the video's file with `actions` and points its row at the result, with a fresh
/// probe and thumbnail. Stops quietly when the video is gone. On failure the original file is
/// put back under its recorded path, the row is left unchanged and no partial output remains.
/// Never throws.
void normalize_library_video(const ImportContext& ctx, std::int64_t video_id,
                             const std::vector<NormalizationAction>& actions, const VideoMetadata& metadata);

}  // namespace zorvel::media
