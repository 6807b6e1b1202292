#pragma once
//! Radio covers: the picture embedded in a music file, or an uploaded image, made into a JPEG of
//! at most 600 x 600 by the image tool's limited child process.

#include "media/media_tools.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace zorvel::media {

inline constexpr int RADIO_COVER_MAX_SIZE = 600;
inline constexpr int RADIO_COVER_JPEG_QUALITY = 85;

/// "cover_{file_id}.jpg"
std::filesystem::path radio_cover_path(const std::filesystem::path& covers_dir, const std::string& file_id);

/// The cover written from the file's first picture (a video's first frame), or none when it has
/// none or it cannot be used (logged). Never throws; its temporary picture, made in `temp_dir`,
/// is always removed.
std::optional<std::filesystem::path> extract_embedded_cover(const std::filesystem::path& file,
                                                            const std::filesystem::path& covers_dir,
                                                            const std::string& file_id,
                                                            const std::filesystem::path& temp_dir,
                                                            const MediaTools& tools = {});

/// The cover written from an uploaded image; throws images::ImageError when it is no usable image
/// (checked from its header before any decoding).
std::filesystem::path save_cover_image(const std::filesystem::path& image, const std::filesystem::path& covers_dir,
                                       const std::string& file_id);

}  // namespace zorvel::media
