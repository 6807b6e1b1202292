#pragma once
//! Questions answered from an MP4 file's box headers alone: fast start, and encrypted tracks.

#include <filesystem>

namespace zorvel::media {

/// True when the top-level `moov` box comes before `mdat`. Reads only top-level box headers,
/// so the cost does not grow with the file. Never fails: an unreadable file logs a warning
/// and answers false, like any file whose walk stops before `moov`.
bool is_faststart_mp4(const std::filesystem::path& file_path);

/// True when the movie box declares encrypted tracks (`encv`/`enca` sample entries, which hold
/// the `sinf`/`tenc` scheme boxes) or DRM system headers (`pssh`). ffprobe reports such tracks
/// under their original codec names, so this is the only reliable sign. Never fails: a file
/// that is not an MP4, or cannot be read, answers false.
bool has_encrypted_mp4_tracks(const std::filesystem::path& file_path);

}  // namespace zorvel::media
