#pragma once
//! The JSON records of library rows as the API answers them.

#include "core/store/background_store.hpp"
#include "core/store/video_store.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace zorvel::media {

/// An optional column as a JSON member: its value, or null.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

/// A `videos` row with every column the pages show (id, file_path, title, program, release,
/// duration_seconds, width, height, codec, thumbnail_path, source).
nlohmann::ordered_json video_json(const store::Video& video);

/// The shorter video record inside playlist items (id, title, program, release,
/// duration_seconds, thumbnail_path).
nlohmann::ordered_json playlist_video_json(const store::Video& video);

/// A `backgrounds` row, with `is_image` decided by its file's extension.
nlohmann::ordered_json background_json(const store::Background& background);

}  // namespace zorvel::media
