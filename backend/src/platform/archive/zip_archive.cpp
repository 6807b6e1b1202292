#include "platform/archive/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <zip.h>

#include "platform/archive/archive_messages.hpp"
#include "platform/archive/entry_path.hpp"

namespace zorvel::archive {

namespace {

constexpr std::uint32_t DOS_DIRECTORY_ATTRIBUTE = 0x10;

EntryKind kind_of(::zip* handle, zip_uint64_t index, std::string_view name) {
    const bool slash_ended = !name.empty() && (name.back() == '/' || name.back() == '\\');
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle, index, 0, &system, &attributes) == 0) {
        if (system == ZIP_OPSYS_UNIX) {
            const auto mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode)) {
                return EntryKind::link;
            }
            if (S_ISDIR(mode) || slash_ended) {
                return EntryKind::directory;
            }
            // Some archivers leave the mode at zero: only a known special type is refused.
            if (mode != 0 && !S_ISREG(mode)) {
                return EntryKind::other;
            }
            return EntryKind::file;
        }
        if (system == ZIP_OPSYS_DOS && (attributes & DOS_DIRECTORY_ATTRIBUTE) != 0) {
            return EntryKind::directory;
        }
    }
    return slash_ended ? EntryKind::directory : EntryKind::file;
}

ArchiveError invalid() { return ArchiveError(ArchiveError::Reason::invalid, messages::invalid); }

}  // namespace

ZipArchive::ZipArchive(::zip* handle, std::unique_ptr<std::string> bytes, const Limits& limits)
    : handle_(handle), bytes_(std::move(bytes)), limits_(limits) {
    const zip_int64_t count = zip_get_num_entries(handle_, 0);
    if (count < 0) {
        zip_discard(handle_);
        handle_ = nullptr;
        throw invalid();
    }
    if (static_cast<std::uint64_t>(count) > limits_.max_entries) {
        zip_discard(handle_);
        handle_ = nullptr;
        throw ArchiveError(ArchiveError::Reason::too_many_entries,
                           messages::too_many_entries(static_cast<std::uint64_t>(count), limits_.max_entries));
    }
    entries_.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(handle_, i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
            zip_discard(handle_);
            handle_ = nullptr;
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
    try {
        check_limits();
    } catch (...) {
        zip_discard(handle_);
        handle_ = nullptr;
        throw;
    }
}

void ZipArchive::check_limits() const {
    std::uint64_t total = 0;
    for (const Entry& e : entries_) {
        // Saturating: a forged size near 2^64 must not wrap around to a small total.
        total = (e.size > limits_.max_total_bytes - std::min(total, limits_.max_total_bytes))
                    ? limits_.max_total_bytes + 1
                    : total + e.size;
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
}

ZipArchive ZipArchive::open_file(const std::filesystem::path& file, const Limits& limits) {
    std::error_code ec;
    // libzip reads an empty file as an empty archive; an empty upload is no archive.
    if (std::filesystem::file_size(file, ec) == 0 || ec) {
        throw invalid();
    }
    int error = 0;
    ::zip* handle = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (handle == nullptr) {
        throw invalid();
    }
    return ZipArchive(handle, nullptr, limits);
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
    ::zip* handle = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (handle == nullptr) {
        zip_source_free(source);  // only released by the archive once the open succeeded
        throw invalid();
    }
    return ZipArchive(handle, std::move(owned), limits);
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
        throw ArchiveError(ArchiveError::Reason::too_large, messages::too_large(entry.size, max_bytes));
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
