#pragma once
//! Bringing one background into the library: a still image (checked and thumbnailed by the
//! image tool) or an animated one (converted to H.264 MP4 unless it already is one).

#include "core/store/background_store.hpp"
#include "media/import_context.hpp"

#include <filesystem>
#include <string_view>

namespace zorvel::media {

/// Like import_video, into `backgrounds_dir` and the `backgrounds` table.
store::Background import_background(const ImportContext& ctx, const std::filesystem::path& src_path,
                                    std::string_view original_filename, std::string_view source,
                                    std::string_view job_id = {});

}  // namespace zorvel::media
