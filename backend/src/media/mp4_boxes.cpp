#include "media/mp4_boxes.hpp"

#include "media/media_messages.hpp"
#include "platform/logging/logging.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace zorvel::media {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct BoxHeader {
    std::string type;
    std::uint64_t size = 0;         // header included; 0 means "to the end of the enclosing space"
    std::uint64_t header_size = 8;  // 16 when a 64-bit size follows
};

std::uint64_t big_endian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Reads the header at `position`. None when fewer bytes than a header remain; throws
// std::system_error on a failed seek or read.
std::optional<BoxHeader> read_header(std::FILE* file, std::uint64_t position) {
    if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
    std::array<unsigned char, 8> bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), file) < bytes.size()) {
        if (std::ferror(file)) {
            throw std::system_error(errno, std::generic_category());
        }
        return std::nullopt;
    }
    BoxHeader header;
    header.size = big_endian(bytes.data(), 4);
    for (std::size_t i = 4; i < 8; ++i) {
        if (bytes[i] < 0x80) {  // the type is ASCII; other bytes are dropped
            header.type.push_back(static_cast<char>(bytes[i]));
        }
    }
    if (header.size == 1) {
        std::array<unsigned char, 8> large{};
        if (std::fread(large.data(), 1, large.size(), file) < large.size()) {
            if (std::ferror(file)) {
                throw std::system_error(errno, std::generic_category());
            }
            return std::nullopt;
        }
        header.size = big_endian(large.data(), 8);
        header.header_size = 16;
    }
    return header;
}

File open_for_walk(const std::filesystem::path& file_path, std::uint64_t& size) {
    size = std::filesystem::file_size(file_path);  // throws filesystem_error
    File file(std::fopen(file_path.c_str(), "rbe"));
    if (!file) {
        throw std::system_error(errno, std::generic_category());
    }
    return file;
}

// Calls visit(header, start, end) for each box laid out in [begin, end) until visit returns
// true (found) or the layout stops making sense. A size-0 box runs to `end`.
template <typename Visit>
bool walk_boxes(std::FILE* file, std::uint64_t begin, std::uint64_t end, Visit&& visit) {
    std::uint64_t position = begin;
    while (position < end) {
        const auto header = read_header(file, position);
        if (!header) {
            return false;
        }
        std::uint64_t size = header->size == 0 ? end - position : header->size;
        if (size < header->header_size || size > end - position) {
            return false;
        }
        if (visit(*header, position + header->header_size, position + size)) {
            return true;
        }
        position += size;
    }
    return false;
}

bool is_container(const std::string& type) {
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" ||
           type == "mvex" || type == "edts";
}

bool is_encrypted_sample_entry(const std::string& type) {
    return type == "encv" || type == "enca" || type == "enct" || type == "encs";
}

// Beyond this nesting a file is malformed or hostile; the real structures are five deep.
constexpr int MAX_DEPTH = 8;

bool movie_declares_encryption(std::FILE* file, std::uint64_t begin, std::uint64_t end, int depth) {
    if (depth > MAX_DEPTH) {
        return false;
    }
    return walk_boxes(file, begin, end, [&](const BoxHeader& box, std::uint64_t start, std::uint64_t stop) {
        if (box.type == "pssh") {
            return true;
        }
        if (box.type == "stsd") {
            // The sample description starts with version, flags and an entry count (8 bytes);
            // the sample entries follow as boxes.
            return stop - start >= 8 && walk_boxes(file, start + 8, stop, [](const BoxHeader& entry, auto, auto) {
                       return is_encrypted_sample_entry(entry.type);
                   });
        }
        return is_container(box.type) && movie_declares_encryption(file, start, stop, depth + 1);
    });
}

}  // namespace

bool is_faststart_mp4(const std::filesystem::path& file_path) {
    try {
        std::uint64_t file_size = 0;
        const File file = open_for_walk(file_path, file_size);
        std::uint64_t position = 0;
        while (position < file_size) {
            const auto header = read_header(file.get(), position);
            if (!header) {
                return false;
            }
            if (header->type == "moov") {
                return true;
            }
            if (header->type == "mdat") {
                return false;
            }
            // Size 0 (box runs to the end) and sizes below a header end the walk: nothing
            // trustworthy follows.
            if (header->size == 0 || header->size < 8 || header->size > file_size - position) {
                return false;
            }
            position += header->size;
        }
        return false;
    } catch (const std::exception& e) {
        logging::get("zorvel.media")->warn(messages::log_box_walk_failed(file_path, e.what()));
        return false;
    }
}

bool has_encrypted_mp4_tracks(const std::filesystem::path& file_path) {
    try {
        std::uint64_t file_size = 0;
        const File file = open_for_walk(file_path, file_size);
        return walk_boxes(file.get(), 0, file_size, [&](const BoxHeader& box, std::uint64_t start, std::uint64_t stop) {
            if (box.type == "pssh") {
                return true;
            }
            return box.type == "moov" && movie_declares_encryption(file.get(), start, stop, 1);
        });
    } catch (const std::exception&) {
        return false;  // not an MP4 we can read: the probe decides what the file is
    }
}

}  // namespace zorvel::media
