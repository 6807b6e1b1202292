#pragma once
//! File moves and removals of the media library, and the wait for a dropped file to settle.

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvel::media {

/// Renames `from` to `to`, or copies then removes the source across file systems. A symbolic link
/// is never moved: the content of the file it names is copied to `to` and the link removed. Refuses
/// to replace an existing file. Throws std::filesystem::filesystem_error.
void move_file(const std::filesystem::path& from, const std::filesystem::path& to);

/// Makes `to` a second name of `from` (a hard link), or a copy of it where the two cannot share
/// one file; the source stays. Refuses to replace an existing file. An import places its files
/// this way and removes its sources only once its rows are committed, so that a hard stop in
/// between never leaves a source's only copy under a name the start-up pass deletes.
/// Throws std::filesystem::filesystem_error; a partial copy is removed.
void link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes the file if it exists; the error text, empty on success or when there was nothing to remove.
std::string remove_if_present(const std::filesystem::path& file);

/// The file a record stores, when it lies in its library `folder`; otherwise HttpError 404 with
/// FILE_OUTSIDE_LIBRARY, so that the caller touches nothing. `what` names the record in the warning.
std::filesystem::path library_file_or_404(std::string_view stored, const std::filesystem::path& folder,
                                          std::string_view what);

/// True once the file's size has stayed the same (and above zero) for `stable_secs` checks one
/// second apart; false when `timeout_secs` pass first. An empty file never settles.
bool wait_for_file_to_copy(const std::filesystem::path& file_path, int stable_secs = 3, double timeout_secs = 300);

}  // namespace zorvel::media
