/*
 * Builds the answer for a file on disk and picks content types from file extensions. The responder
 * checks the file, reads its size, has the range header parsed against that size, and returns a
 * response that carries the path, offset and length rather than the bytes. The type helpers share
 * a lower-casing step and a table search, and each falls back to its own default type.
 */
#include "core/streaming/media_stream.hpp"

#include "core/streaming/byte_range.hpp"
#include "core/streaming/not_found_messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace zorvel::core {
namespace {

std::string lower_extension(const std::filesystem::path& file) {
    auto ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    return ext;
}

template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                       const std::string& ext) {
    // The returned view points at literals in the constexpr tables, so it stays valid after the
    // call.
    for (const auto& [e, t] : table)
        if (e == ext) return t;
    return std::nullopt;
}

// ".webm" is audio here and video in the background table, so the two cannot be merged.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> AUDIO_CONTENT_TYPES{{
    {".mp3", "audio/mpeg"}, {".m4a", "audio/mp4"}, {".mp4", "audio/mp4"}, {".aac", "audio/aac"},
    {".ogg", "audio/ogg"}, {".oga", "audio/ogg"}, {".opus", "audio/ogg"}, {".webm", "audio/webm"},
    {".flac", "audio/flac"}, {".wav", "audio/wav"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> BACKGROUND_CONTENT_TYPES{{
    {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"},
    {".webm", "video/webm"},
}};

}  // namespace

std::string_view content_type_for(const std::filesystem::path& file) {
    return lookup(AUDIO_CONTENT_TYPES, lower_extension(file)).value_or("application/octet-stream");
}

bool is_image_background(const std::filesystem::path& file) {
    const auto ext = lower_extension(file);
    return ext == ".png" || ext == ".jpeg" || ext == ".jpg" || ext == ".webp";
}

std::string_view background_content_type(const std::filesystem::path& file) {
    return lookup(BACKGROUND_CONTENT_TYPES, lower_extension(file)).value_or("video/mp4");
}

http::Response range_stream_response(const std::filesystem::path& file, std::string_view range,
                                     std::string_view content_type) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return http::Response::error(404, messages::FILE_MISSING);
    const auto size = std::filesystem::file_size(file, ec);
    // The error_code overloads do not throw; a file that vanishes after the check above ends as a
    // 404 here.
    if (ec) return http::Response::error(404, messages::FILE_MISSING);

    http::Response r;
    r.status = range.empty() ? 200 : 206;
    // Must come before the parser, which needs a size of at least 1; a malformed range on an empty
    // file thus also gets 200.
    if (size == 0) {
        // Nothing to point a range at: an empty answer either way.
        r.status = 200;
        r.headers = {{"Accept-Ranges", "bytes"}, {"Content-Type", std::string(content_type)}};
        return r;
    }
    auto byte_range = parse_byte_range(range, size);
    if (!byte_range) return http::Response::error(400, "Header de Range invalide");
    r.headers = {{"Content-Range", fmt::format("bytes {}-{}/{}", byte_range->start, byte_range->end, size)},
                 {"Accept-Ranges", "bytes"},
                 {"Content-Type", std::string(content_type)}};
    // "bytes=0-99" of a larger file gives offset 0 and length 100, as both ends count.
    r.file = http::FileBody{file, byte_range->start, byte_range->length()};
    return r;
}

}  // namespace zorvel::core
