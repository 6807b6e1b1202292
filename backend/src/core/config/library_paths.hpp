#pragma once
//! Whether a path stored in a row lies in the library folder it belongs to. A row is only as
//! trustworthy as the database it came from (a restored backup, a hand edit), so every place that
//! opens, streams, moves or deletes a stored file asks here first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::config {

/// True when `file` lies strictly below `folder`, both taken with their symbolic links resolved
/// as far as they exist; the part that does not exist is judged by its text once normalised, so
/// a missing file is still inside or outside. A relative `file` is never inside.
bool is_inside_folder(const std::filesystem::path& file, const std::filesystem::path& folder);

/// `stored` when it lies inside `folder`; otherwise nullopt, after one warning that names `what`
/// (the record, e.g. "vidéo 12") and the path. Repeats of the same record are rate limited.
std::optional<std::filesystem::path> library_file(std::string_view stored, const std::filesystem::path& folder,
                                                  std::string_view what);

/// `text` cut to about `limit` characters, its end kept (a path's file name says the most).
std::string shortened(std::string_view text, std::size_t limit = 80);

}  // namespace zorvel::config
