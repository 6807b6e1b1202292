#pragma once
//! An uploaded archive unpacked into a folder of its own in the temporary directory; the archive
//! and the folder go together when the import is over, whatever its outcome.

#include "platform/archive/zip_archive.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

/// The bounds of an uploaded course or album. Far above what one holds (a few dozen tracks, with
/// their folders and the companions macOS adds, at most a few gigabytes even as WAV), far below
/// what fills the disk or holds the import pool for an hour.
inline constexpr archive::Limits MEDIA_ARCHIVE_LIMITS{
    .max_total_bytes = 8ULL << 30,
    .max_entries = 2000,
};

class ArchiveWorkspace {
public:
    /// `prefix` names the folder in `temp_dir` (one of work_folders).
    ArchiveWorkspace(std::filesystem::path archive, const std::filesystem::path& temp_dir, std::string_view prefix);
    ~ArchiveWorkspace();
    ArchiveWorkspace(const ArchiveWorkspace&) = delete;
    ArchiveWorkspace& operator=(const ArchiveWorkspace&) = delete;

    /// Extracts the file entries `keep` accepts (safe paths, no links, ZIP-bomb limits); each comes
    /// with its path inside the archive. Throws MediaError with the archive reader's message.
    std::vector<std::pair<std::filesystem::path, std::string>> extract(
        const std::function<bool(const archive::Entry&)>& keep) const;

private:
    std::filesystem::path archive_, folder_;
};

}  // namespace zorvel::media
