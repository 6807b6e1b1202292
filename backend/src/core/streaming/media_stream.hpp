#pragma once
//! The byte-range responder shared by every media route, and the content types of media files.

#include "platform/http/http_types.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::core {

/// 206 with the asked range when `range` is non-empty, 200 with the whole file otherwise;
/// 404 "Fichier manquant sur le disque" when the file is missing, 400 for a malformed range.
http::Response range_stream_response(const std::filesystem::path& file, std::string_view range,
                                     std::string_view content_type);

/// Radio tracks and announcements: by the lower-cased extension, else "application/octet-stream".
std::string_view content_type_for(const std::filesystem::path& file);

/// A background is a still image when its extension is .png, .jpeg, .jpg or .webp (any case).
bool is_image_background(const std::filesystem::path& file);

/// Backgrounds: still images by extension, ".webm" as WebM video, anything else as MP4 video.
std::string_view background_content_type(const std::filesystem::path& file);

}  // namespace zorvel::core
