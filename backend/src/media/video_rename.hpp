#pragma once
//! A video file renamed after its new title, keeping the generated id of its name.

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvel::media {

/// The file name a video takes for `title`: "video_<id>_<title part><extension of the current
/// name>", where <id> is the 32-digit id of a current "video_<id>_…" name, else `fresh_id`.
std::string video_name_for_title(const std::filesystem::path& current, std::string_view title,
                                 std::string_view fresh_id);

/// Renames the existing file after the title and returns the path to store: the new one, or
/// the current one when the file is missing, already named so, or cannot be moved (logged).
std::filesystem::path rename_video_for_title(const std::filesystem::path& current, std::string_view title);

}  // namespace zorvel::media
