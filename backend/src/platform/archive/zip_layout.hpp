#pragma once
//! The records of a ZIP archive as stored, read without libzip: the central directory and, for each
//! entry, its local header and data descriptor. libzip reads entries by the central directory alone;
//! this is how an archive whose local records tell another story is found out.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::archive {

/// Positioned reads over the archive's bytes, whether a file or a buffer.
class ArchiveBytes {
public:
    static ArchiveBytes of_file(const std::filesystem::path& file);  // throws ArchiveError (invalid)
    static ArchiveBytes of_memory(std::string_view bytes);
    ArchiveBytes(ArchiveBytes&&) noexcept;
    ArchiveBytes& operator=(ArchiveBytes&&) = delete;
    ~ArchiveBytes();

    std::uint64_t size() const { return size_; }
    /// Exactly `n` bytes at `offset`, or false when they are not all there.
    bool read(std::uint64_t offset, void* out, std::size_t n) const;

private:
    ArchiveBytes(int fd, std::string_view memory, std::uint64_t size) : fd_(fd), memory_(memory), size_(size) {}
    int fd_ = -1;
    std::string_view memory_;
    std::uint64_t size_ = 0;
};

/// One entry of the central directory, sizes and offset widened by their Zip64 fields.
struct CentralRecord {
    std::string raw_name;  // the bytes stored, before any conversion of the text encoding
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
};

struct CentralDirectory {
    std::uint64_t offset = 0;  // where it starts: every entry's data lies before it
    std::vector<CentralRecord> records;
};

/// Reads the central directory found at the end of the archive. Throws ArchiveError (invalid).
CentralDirectory read_central_directory(const ArchiveBytes& bytes);

/// Checks that the local header of `record` (and its data descriptor, when the header defers its
/// sizes to one, as streaming writers do) agrees with the central directory, and that the data lies
/// before the central directory. Throws ArchiveError (invalid) naming `display_name`.
void check_local_records(const ArchiveBytes& bytes, const CentralDirectory& directory, const CentralRecord& record,
                         const std::string& display_name);

}  // namespace zorvel::archive
