#pragma once
//! The ZIP reader every import shares: entries listed with safe paths and kinds, ZIP-bomb limits
//! checked on the central directory before anything is read and again on the bytes themselves.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/archive_error.hpp"

struct zip;

namespace zorvel::archive {

class ArchiveBytes;

struct Limits {
    /// Sum of the uncompressed sizes of all entries, declared and actually read.
    std::uint64_t max_total_bytes = 16ULL << 30;
    std::uint64_t max_entries = 10000;
    /// Uncompressed size over compressed size, of each entry and of the whole archive. Media barely
    /// compress, while a bomb expands by up to a thousand times per layer of DEFLATE.
    std::uint64_t max_ratio = 200;
    /// Entries (and whole archives) smaller than this escape the ratio check: a short run of
    /// spaces compresses extremely well and harms nobody.
    std::uint64_t ratio_exempt_bytes = 1ULL << 20;
};

enum class EntryKind { file, directory, link, other };

struct Entry {
    std::uint64_t index = 0;
    /// The name exactly as stored (UTF-8); for messages and exact look-ups only.
    std::string name;
    /// Where the entry may land below an extraction folder (see safe_relative_path); may be empty.
    std::filesystem::path safe_path;
    EntryKind kind = EntryKind::file;
    std::uint64_t size = 0;
    std::uint64_t compressed_size = 0;
};

class ZipArchive {
public:
    /// Opens and checks an archive: its central directory against the local records of every entry
    /// (sizes deferred to data descriptors allowed), unique names, and the limits. Throws
    /// ArchiveError (invalid, duplicate_name, too_many_entries, too_large, suspicious_ratio) without
    /// extracting anything.
    static ZipArchive open_file(const std::filesystem::path& file, const Limits& limits = {});
    static ZipArchive open_memory(std::string bytes, const Limits& limits = {});

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    const std::vector<Entry>& entries() const { return entries_; }
    /// The first entry stored under exactly this name, or null.
    const Entry* find(std::string_view name) const;

    /// The whole content of a file entry, refused above max_bytes or above what it declared.
    std::string read(const Entry& entry, std::uint64_t max_bytes) const;

    /// Writes a file entry to `target`, which must not exist yet (never follows nor replaces
    /// anything). A partly written file is removed on failure.
    void extract_to(const Entry& entry, const std::filesystem::path& target) const;

    /// Extracts the regular file entries that `keep` accepts (all of them when it is empty) below
    /// `folder`, each at its safe path; links and special entries are never created. Two entries
    /// landing on the same path both survive, the later one under a name with " (2)", " (3)"…
    /// The free space of the volume is checked first. On failure every file written by this
    /// call is removed again. Returns the written files in entry order.
    std::vector<std::filesystem::path> extract_all(const std::filesystem::path& folder,
                                                   const std::function<bool(const Entry&)>& keep = {}) const;

private:
    ZipArchive(::zip* handle, std::unique_ptr<std::string> bytes, const ArchiveBytes& raw, const Limits& limits);
    void list_entries();
    void check_names() const;
    void check_limits() const;
    void check_layout(const ArchiveBytes& raw) const;
    template <typename Sink>
    void stream(const Entry& entry, std::uint64_t max_bytes, Sink&& sink) const;

    ::zip* handle_ = nullptr;
    std::unique_ptr<std::string> bytes_;  // backs an archive opened from memory
    Limits limits_;
    std::vector<Entry> entries_;
};

}  // namespace zorvel::archive
