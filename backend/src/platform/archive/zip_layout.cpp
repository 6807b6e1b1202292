/*
 * Reads a ZIP archive's own records and compares the two accounts it gives of each entry.
 * read_central_directory searches back from the end for the end record, takes the Zip64 values
 * when a field is marked, then walks the central records into a CentralDirectory.
 * check_local_records takes that directory with one of its records and holds the local header, and
 * the descriptor if sizes are deferred, against it. ArchiveBytes bounds each read, read_exactly
 * turns a short one into an exception, and Fields decodes the bytes obtained.
 */
#include "platform/archive/zip_layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/archive/archive_error.hpp"
#include "platform/archive/archive_messages.hpp"

namespace zorvel::archive {

namespace {

constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t DESCRIPTOR_SIGNATURE = 0x08074b50;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t FLAG_DEFERRED_SIZES = 1u << 3;
// A 32-bit field with all bits set says that the real value is in the Zip64 data; MARK16 does the
// same for the entry count.
constexpr std::uint32_t MARK32 = 0xffffffffu;
constexpr std::uint16_t MARK16 = 0xffffu;

constexpr std::size_t END_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_SIZE = 56;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;

ArchiveError invalid() { return ArchiveError(ArchiveError::Reason::invalid, messages::invalid); }

// Little-endian fields of a record read into memory.
class Fields {
public:
    explicit Fields(std::string_view data) : data_(data) {}
    // Compares by subtraction, so a huge `at` or `n` cannot wrap around: with 10 bytes, at 8 and n
    // 4, it tests 4 <= 2 and refuses.
    bool has(std::size_t at, std::size_t n) const { return at <= data_.size() && n <= data_.size() - at; }
    // Starts from the last byte, the most significant, so the stored bytes 50 4b 03 04 give
    // 0x04034b50. It does no bounds check: the caller must have read a record of fixed size or
    // asked has() first.
    std::uint64_t get(std::size_t at, std::size_t n) const {
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data_[at + i]);
        return v;
    }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(get(at, 2)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(get(at, 4)); }
    std::uint64_t u64(std::size_t at) const { return get(at, 8); }
    std::string_view slice(std::size_t at, std::size_t n) const { return data_.substr(at, n); }

private:
    std::string_view data_;
};

std::string read_exactly(const ArchiveBytes& bytes, std::uint64_t offset, std::size_t n) {
    std::string out(n, '\0');
    if (!bytes.read(offset, out.data(), n)) throw invalid();
    return out;
}

// The Zip64 extended information of an extra field block, if any.
std::optional<std::string_view> zip64_extra(std::string_view extra) {
    const Fields f(extra);
    for (std::size_t at = 0; f.has(at, 4);) {
        const auto id = f.u16(at);
        const auto len = f.u16(at + 2);
        if (!f.has(at + 4, len)) return std::nullopt;
        if (id == ZIP64_EXTRA_ID) return f.slice(at + 4, len);
        at += 4 + std::size_t{len};
    }
    return std::nullopt;
}

// Replaces, in order, each marked value by the next 8 bytes of the Zip64 field.
bool widen(std::string_view zip64, std::initializer_list<std::pair<std::uint64_t*, bool>> values) {
    const Fields f(zip64);
    std::size_t at = 0;
    for (const auto& [value, marked] : values) {
        if (!marked) continue;
        if (!f.has(at, 8)) return false;
        *value = f.u64(at);
        at += 8;
    }
    return true;
}

struct End {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The end record nearest to the end of the archive whose comment fits in what follows it.
std::optional<std::pair<std::uint64_t, End>> find_end(const ArchiveBytes& bytes) {
    if (bytes.size() < END_SIZE) return std::nullopt;
    // The comment's length is a 16-bit number, so the record starts at most 22 + 65535 = 65557
    // bytes before the end.
    const std::uint64_t window = std::min<std::uint64_t>(bytes.size(), END_SIZE + MARK16);
    const std::uint64_t start = bytes.size() - window;
    const std::string tail = read_exactly(bytes, start, static_cast<std::size_t>(window));
    const Fields f(tail);
    // Begins at the last position where 22 bytes still fit and goes down to 0. The + 1 is undone
    // by the decrement in the condition, which lets an unsigned index stop after 0.
    for (std::size_t at = tail.size() - END_SIZE + 1; at-- > 0;) {
        if (f.u32(at) != END_SIGNATURE) continue;
        // The signature's four bytes can also occur inside a comment or in data; a candidate whose
        // own comment would run past the end is passed over.
        if (at + END_SIZE + f.u16(at + 20) > tail.size()) continue;
        End end{f.u16(at + 10), f.u32(at + 12), f.u32(at + 16)};
        // `at` counts from the start of the tail; callers need a position in the whole archive.
        return std::pair{start + at, end};
    }
    return std::nullopt;
}

// The Zip64 end record replaces the values the classic one marks as too large for it.
void read_zip64_end(const ArchiveBytes& bytes, std::uint64_t end_at, End& end) {
    // The locator sits directly before the classic end record, so there must be room for it there.
    if (end_at < ZIP64_LOCATOR_SIZE) throw invalid();
    const std::string locator = read_exactly(bytes, end_at - ZIP64_LOCATOR_SIZE, ZIP64_LOCATOR_SIZE);
    const Fields l(locator);
    if (l.u32(0) != ZIP64_LOCATOR_SIGNATURE) throw invalid();
    // The offset comes from the archive itself; a value pointing outside the bytes makes
    // read_exactly throw.
    const std::string record = read_exactly(bytes, l.u64(8), ZIP64_END_SIZE);
    const Fields r(record);
    if (r.u32(0) != ZIP64_END_SIGNATURE) throw invalid();
    // All three values come from the Zip64 record, even if only one of them was marked.
    end = End{r.u64(32), r.u64(40), r.u64(48)};
}

}  // namespace

ArchiveBytes ArchiveBytes::of_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw invalid();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        throw invalid();
    }
    // The returned object owns the descriptor from here on. The size is the one seen at opening
    // and bounds every later read.
    return ArchiveBytes(fd, {}, static_cast<std::uint64_t>(st.st_size));
}

// Descriptor -1 selects the memory path in read. The bytes are viewed, not copied, so the caller's
// buffer must outlive the object.
ArchiveBytes ArchiveBytes::of_memory(std::string_view bytes) { return ArchiveBytes(-1, bytes, bytes.size()); }

// The source is left with -1, so only one of the two destructors closes the descriptor.
ArchiveBytes::ArchiveBytes(ArchiveBytes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), memory_(other.memory_), size_(other.size_) {}

ArchiveBytes::~ArchiveBytes() {
    if (fd_ >= 0) ::close(fd_);
}

bool ArchiveBytes::read(std::uint64_t offset, void* out, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    if (fd_ < 0) {
        std::memcpy(out, memory_.data() + offset, n);
        return true;
    }
    auto* to = static_cast<char*>(out);
    while (n > 0) {
        // pread takes an explicit position and leaves the descriptor's own untouched, so reads do
        // not depend on their order. It may return fewer bytes than asked, hence the loop.
        const ssize_t got = ::pread(fd_, to, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file is now shorter than its size at opening.
        if (got <= 0) return false;
        to += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

CentralDirectory read_central_directory(const ArchiveBytes& bytes) {
    const auto found = find_end(bytes);
    if (!found) throw invalid();
    auto [end_at, end] = *found;
    if (end.entries == MARK16 || end.size == MARK32 || end.offset == MARK32) read_zip64_end(bytes, end_at, end);
    // The directory must end no later than the classic end record. Both parts are then at most
    // end_at, so the sum used for `limit` below cannot overflow.
    if (end.offset > end_at || end.size > end_at - end.offset) throw invalid();

    CentralDirectory directory{.offset = end.offset, .records = {}};
    // Each record takes at least its fixed part: a count beyond what the space can hold is forged.
    if (end.entries > end.size / CENTRAL_SIZE) throw invalid();
    // The check above bounds this allocation: a directory of 460 bytes admits at most 10 records.
    directory.records.reserve(static_cast<std::size_t>(end.entries));
    std::uint64_t at = end.offset;
    const std::uint64_t limit = end.offset + end.size;
    for (std::uint64_t i = 0; i < end.entries; ++i) {
        if (at + CENTRAL_SIZE > limit) throw invalid();
        const std::string fixed = read_exactly(bytes, at, CENTRAL_SIZE);
        const Fields f(fixed);
        if (f.u32(0) != CENTRAL_SIGNATURE) throw invalid();
        const std::size_t name_len = f.u16(28), extra_len = f.u16(30), comment_len = f.u16(32);
        if (at + CENTRAL_SIZE + name_len + extra_len + comment_len > limit) throw invalid();
        CentralRecord record;
        record.raw_name = read_exactly(bytes, at + CENTRAL_SIZE, name_len);
        // Kept in a local string because the view from zip64_extra points into it.
        const std::string extra = read_exactly(bytes, at + CENTRAL_SIZE + name_len, extra_len);
        record.method = f.u16(10);
        record.crc = f.u32(16);
        record.compressed_size = f.u32(20);
        record.size = f.u32(24);
        record.local_offset = f.u32(42);
        // The marks are noted before widen changes the values, and the list below follows the
        // order of the Zip64 field: size, compressed size, local offset.
        const bool size_marked = record.size == MARK32, compressed_marked = record.compressed_size == MARK32,
                   offset_marked = record.local_offset == MARK32;
        if (size_marked || compressed_marked || offset_marked) {
            const auto zip64 = zip64_extra(extra);
            if (!zip64 || !widen(*zip64, {{&record.size, size_marked},
                                          {&record.compressed_size, compressed_marked},
                                          {&record.local_offset, offset_marked}})) {
                throw invalid();
            }
        }
        directory.records.push_back(std::move(record));
        at += CENTRAL_SIZE + name_len + extra_len + comment_len;
    }
    return directory;
}

void check_local_records(const ArchiveBytes& bytes, const CentralDirectory& directory, const CentralRecord& central,
                         const std::string& display_name) {
    const auto disagree = [&] {
        return ArchiveError(ArchiveError::Reason::invalid, messages::inconsistent_entry(display_name));
    };
    // The first comparison keeps the subtraction from wrapping; the second leaves room for the 30
    // fixed bytes before the directory.
    if (central.local_offset > directory.offset || directory.offset - central.local_offset < LOCAL_SIZE) throw disagree();
    const std::string fixed = read_exactly(bytes, central.local_offset, LOCAL_SIZE);
    const Fields f(fixed);
    if (f.u32(0) != LOCAL_SIGNATURE) throw disagree();
    const std::uint16_t flags = f.u16(6);
    const std::size_t name_len = f.u16(26), extra_len = f.u16(28);
    const std::uint64_t data_at = central.local_offset + LOCAL_SIZE + name_len + extra_len;
    // The entry's data must lie wholly before the central directory.
    if (data_at > directory.offset || central.compressed_size > directory.offset - data_at) throw disagree();
    // Names are compared as stored bytes, so no text conversion can hide a difference.
    if (f.u16(8) != central.method || read_exactly(bytes, central.local_offset + LOCAL_SIZE, name_len) != central.raw_name)
        throw disagree();

    std::uint32_t crc = f.u32(14);
    std::uint64_t compressed = f.u32(18), size = f.u32(22);
    const bool zip64 = size == MARK32 || compressed == MARK32;
    if (zip64) {
        const std::string extra = read_exactly(bytes, central.local_offset + LOCAL_SIZE + name_len, extra_len);
        if (const auto field = zip64_extra(extra)) {
            // A field that is too short leaves a value at its mark, and the comparisons below
            // judge it as it stands.
            widen(*field, {{&size, size == MARK32}, {&compressed, compressed == MARK32}});
        }
    }
    // Without deferred sizes the header must match in full, and no descriptor is looked for.
    if ((flags & FLAG_DEFERRED_SIZES) == 0) {
        if (crc != central.crc || compressed != central.compressed_size || size != central.size) throw disagree();
        return;
    }
    // Streaming writers leave the values they do not know yet at zero (some already know the size,
    // or the whole set); whatever the header does state must agree.
    const auto deferred_or_equal = [](std::uint64_t local, std::uint64_t value) {
        return local == 0 || local == value || local == MARK32;
    };
    if (!deferred_or_equal(crc, central.crc) || !deferred_or_equal(compressed, central.compressed_size) ||
        !deferred_or_equal(size, central.size)) {
        throw disagree();
    }
    // The descriptor after the data, with or without its signature, in its 32- or 64-bit form.
    const std::uint64_t after = data_at + central.compressed_size;
    // The longest form takes 24 bytes: signature 4, CRC 4 and two sizes of 8. Less room is fine,
    // as the shortest form takes 12 and has() refuses those that do not fit.
    const std::uint64_t room = std::min<std::uint64_t>(directory.offset - after, 24);
    const std::string descriptor = read_exactly(bytes, after, static_cast<std::size_t>(room));
    const Fields d(descriptor);
    const std::size_t start = d.has(0, 4) && d.u32(0) == DESCRIPTOR_SIGNATURE ? 4 : 0;
    const auto matches = [&](std::size_t at, std::size_t width) {
        return d.has(at, 4 + 2 * width) && d.u32(at) == central.crc && d.get(at + 4, width) == central.compressed_size &&
               d.get(at + 4 + width, width) == central.size;
    };
    // A CRC may happen to equal the signature's value, so when the first 4 bytes look like a
    // signature they are also tried as the CRC of a descriptor without one.
    if (!(matches(start, 4) || matches(start, 8) || (start == 4 && (matches(0, 4) || matches(0, 8))))) {
        throw disagree();
    }
}

}  // namespace zorvel::archive
