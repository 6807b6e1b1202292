#pragma once
//! File moves and removals of the media library, and the wait for a dropped file to settle.

#include <filesystem>
#include <string>

namespace zorvel::media {

/// Renames `from` to `to`, or copies then removes the source across file systems. A symbolic link
/// is never moved: the content of the file it names is copied to `to` and the link removed. Refuses
/// to replace an existing file. Throws std::filesystem::filesystem_error.
void move_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes the file if it exists; the error text, empty on success or when there was nothing to remove.
std::string remove_if_present(const std::filesystem::path& file);

/// True once the file's size has stayed the same (and above zero) for `stable_secs` checks one
/// second apart; false when `timeout_secs` pass first. An empty file never settles.
bool wait_for_file_to_copy(const std::filesystem::path& file_path, int stable_secs = 3, double timeout_secs = 300);

}  // namespace zorvel::media
