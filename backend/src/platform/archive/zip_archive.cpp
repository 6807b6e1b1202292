#include "platform/archive/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include <zip.h>

#include "platform/archive/archive_messages.hpp"
#include "platform/archive/entry_path.hpp"
#include "platform/archive/zip_layout.hpp"

namespace zorvel::archive {

namespace {

constexpr std::uint32_t DOS_DIRECTORY_ATTRIBUTE = 0x10;
// p7zip marks DOS attributes that carry a Unix mode in their upper half this way.
constexpr std::uint32_t UNIX_EXTENSION_ATTRIBUTE = 0x8000;

// The Unix mode the external attributes hold, or 0 when they hold none.
mode_t unix_mode(zip_uint8_t system, zip_uint32_t attributes) {
    const bool has_mode = system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X ||
                          (attributes & UNIX_EXTENSION_ATTRIBUTE) != 0;
    return has_mode ? static_cast<mode_t>(attributes >> 16) : 0;
}

// An entry is a file unless something says otherwise: a mode with a file type, the MS-DOS
// directory attribute, or a name ending in a slash. Many writers (Python's writestr, MS-DOS tools)
// store permissions or DOS bits alone, and their entries are files all the same.
EntryKind kind_of(::zip* handle, zip_uint64_t index, std::string_view name) {
    const bool slash_ended = !name.empty() && (name.back() == '/' || name.back() == '\\');
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle, index, 0, &system, &attributes) != 0) {
        return slash_ended ? EntryKind::directory : EntryKind::file;
    }
    switch (unix_mode(system, attributes) & S_IFMT) {
        case 0: break;
        case S_IFREG: return slash_ended ? EntryKind::directory : EntryKind::file;
        case S_IFDIR: return EntryKind::directory;
        case S_IFLNK: return EntryKind::link;
        default: return EntryKind::other;  // devices, pipes, sockets: never created
    }
    return slash_ended || (attributes & DOS_DIRECTORY_ATTRIBUTE) != 0 ? EntryKind::directory : EntryKind::file;
}

ArchiveError invalid() { return ArchiveError(ArchiveError::Reason::invalid, messages::invalid); }

// Adds without wrapping around: a forged size near 2^64 must not turn a large total into a small one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

ZipArchive::ZipArchive(::zip* handle, std::unique_ptr<std::string> bytes, const ArchiveBytes& raw, const Limits& limits)
    : handle_(handle), bytes_(std::move(bytes)), limits_(limits) {
    try {
        list_entries();
        check_names();
        check_limits();
        check_layout(raw);
    } catch (...) {
        zip_discard(handle_);
        handle_ = nullptr;
        throw;
    }
}

void ZipArchive::list_entries() {
    const zip_int64_t count = zip_get_num_entries(handle_, 0);
    if (count < 0) {
        throw invalid();
    }
    if (static_cast<std::uint64_t>(count) > limits_.max_entries) {
        throw ArchiveError(ArchiveError::Reason::too_many_entries,
                           messages::too_many_entries(static_cast<std::uint64_t>(count), limits_.max_entries));
    }
    entries_.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(handle_, i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
            throw invalid();
        }
        Entry e;
        e.index = i;
        e.name = st.name;
        e.safe_path = safe_relative_path(e.name);
        e.kind = kind_of(handle_, i, e.name);
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        entries_.push_back(std::move(e));
    }
}

void ZipArchive::check_names() const {
    // Without its consistency check libzip keeps the first of two equal names and hides the other:
    // which one a reader gets would then depend on the reader.
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries_.size());
    for (const Entry& e : entries_) {
        if (!seen.insert(e.name).second) {
            throw ArchiveError(ArchiveError::Reason::duplicate_name, messages::duplicate_name(e.name));
        }
    }
}

void ZipArchive::check_limits() const {
    std::uint64_t total = 0;
    std::uint64_t total_compressed = 0;
    for (const Entry& e : entries_) {
        total = saturating_add(total, e.size);
        total_compressed = saturating_add(total_compressed, e.compressed_size);
        if (total > limits_.max_total_bytes) {
            throw ArchiveError(ArchiveError::Reason::too_large, messages::too_large(total, limits_.max_total_bytes));
        }
        if (e.size >= limits_.ratio_exempt_bytes) {
            const std::uint64_t ratio = e.size / std::max<std::uint64_t>(e.compressed_size, 1);
            if (ratio > limits_.max_ratio) {
                throw ArchiveError(ArchiveError::Reason::suspicious_ratio, messages::suspicious_ratio(e.name, ratio));
            }
        }
    }
    // Many entries, each too small for its own ratio to matter, can still add up to a bomb.
    if (total >= limits_.ratio_exempt_bytes) {
        const std::uint64_t ratio = total / std::max<std::uint64_t>(total_compressed, 1);
        if (ratio > limits_.max_ratio) {
            throw ArchiveError(ArchiveError::Reason::suspicious_ratio,
                               messages::suspicious_total_ratio(ratio, limits_.max_ratio));
        }
    }
}

void ZipArchive::check_layout(const ArchiveBytes& raw) const {
    // libzip's own consistency check refuses the local headers of streaming writers, which state
    // their sizes after the data: the headers are compared here instead, with that allowed.
    const CentralDirectory directory = read_central_directory(raw);
    if (directory.records.size() != entries_.size()) {
        throw invalid();
    }
    for (const Entry& e : entries_) {
        const CentralRecord& record = directory.records[static_cast<std::size_t>(e.index)];
        const char* raw_name = zip_get_name(handle_, e.index, ZIP_FL_ENC_RAW);
        // Both readers must see the same archive, or what was checked is not what will be read.
        if (raw_name == nullptr || record.raw_name != raw_name || record.size != e.size ||
            record.compressed_size != e.compressed_size) {
            throw invalid();
        }
        check_local_records(raw, directory, record, e.name);
    }
}

ZipArchive ZipArchive::open_file(const std::filesystem::path& file, const Limits& limits) {
    std::error_code ec;
    // libzip reads an empty file as an empty archive; an empty upload is no archive.
    if (std::filesystem::file_size(file, ec) == 0 || ec) {
        throw invalid();
    }
    const ArchiveBytes raw = ArchiveBytes::of_file(file);
    int error = 0;
    ::zip* handle = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (handle == nullptr) {
        throw invalid();
    }
    return ZipArchive(handle, nullptr, raw, limits);
}

ZipArchive ZipArchive::open_memory(std::string bytes, const Limits& limits) {
    if (bytes.empty()) {
        throw invalid();
    }
    auto owned = std::make_unique<std::string>(std::move(bytes));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(owned->data(), owned->size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw invalid();
    }
    ::zip* handle = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (handle == nullptr) {
        zip_source_free(source);  // only released by the archive once the open succeeded
        throw invalid();
    }
    const ArchiveBytes raw = ArchiveBytes::of_memory(*owned);
    return ZipArchive(handle, std::move(owned), raw, limits);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      bytes_(std::move(other.bytes_)),
      limits_(other.limits_),
      entries_(std::move(other.entries_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) {
            zip_discard(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        bytes_ = std::move(other.bytes_);
        limits_ = other.limits_;
        entries_ = std::move(other.entries_);
    }
    return *this;
}

ZipArchive::~ZipArchive() {
    if (handle_ != nullptr) {
        zip_discard(handle_);  // read only: nothing to write back
    }
}

const Entry* ZipArchive::find(std::string_view name) const {
    for (const Entry& e : entries_) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

template <typename Sink>
void ZipArchive::stream(const Entry& entry, std::uint64_t max_bytes, Sink&& sink) const {
    if (entry.size > max_bytes) {
        throw ArchiveError(ArchiveError::Reason::too_large, messages::entry_too_large(entry.name, entry.size, max_bytes));
    }
    zip_file_t* file = zip_fopen_index(handle_, entry.index, 0);
    if (file == nullptr) {
        throw ArchiveError(ArchiveError::Reason::invalid,
                           messages::unreadable_entry(entry.name, zip_strerror(handle_)));
    }
    std::array<char, 65536> buffer;
    std::uint64_t seen = 0;
    try {
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                throw ArchiveError(ArchiveError::Reason::invalid,
                                   messages::unreadable_entry(entry.name, zip_file_strerror(file)));
            }
            if (n == 0) {
                break;
            }
            seen += static_cast<std::uint64_t>(n);
            // The declared sizes were checked against the limits; data beyond them is a forged header.
            if (seen > entry.size) {
                throw ArchiveError(ArchiveError::Reason::suspicious_ratio, messages::larger_than_declared(entry.name));
            }
            sink(buffer.data(), static_cast<std::size_t>(n));
        }
    } catch (...) {
        zip_fclose(file);
        throw;
    }
    zip_fclose(file);
}

std::string ZipArchive::read(const Entry& entry, std::uint64_t max_bytes) const {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min(entry.size, max_bytes)));
    stream(entry, max_bytes, [&](const char* data, std::size_t n) { out.append(data, n); });
    return out;
}

void ZipArchive::extract_to(const Entry& entry, const std::filesystem::path& target) const {
    // O_EXCL with O_NOFOLLOW: a name that already exists, link or not, is never written through.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw ArchiveError(ArchiveError::Reason::write_failed, messages::write_failed(entry.name, std::strerror(errno)));
    }
    try {
        stream(entry, limits_.max_total_bytes, [&](const char* data, std::size_t n) {
            while (n > 0) {
                const ssize_t w = ::write(fd, data, n);
                if (w < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    throw ArchiveError(ArchiveError::Reason::write_failed,
                                       messages::write_failed(entry.name, std::strerror(errno)));
                }
                data += w;
                n -= static_cast<std::size_t>(w);
            }
        });
        if (::close(fd) != 0) {
            const int error = errno;
            std::filesystem::remove(target);
            throw ArchiveError(ArchiveError::Reason::write_failed, messages::write_failed(entry.name, std::strerror(error)));
        }
    } catch (const ArchiveError&) {
        ::close(fd);
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
}

}  // namespace zorvel::archive
