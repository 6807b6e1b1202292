#pragma once
//! Still images through libvips: checking that a file really is a readable image, and its thumbnail.

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace zorvel::media {

/// Larger images are refused before any pixel is decoded (a small file can declare a huge canvas).
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 178'956'970;

/// Thrown with the decoder's own text (English), for callers to put into their French message.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Decodes the whole image once, streaming, and fails on any structural error. Throws ImageError.
void verify_image(const std::filesystem::path& file);

/// Writes an RGB JPEG of `file` shrunk (never enlarged) to fit within max_width × max_height,
/// keeping the aspect ratio. Throws ImageError; no partial output is left behind.
void write_image_thumbnail(const std::filesystem::path& file, const std::filesystem::path& output,
                           int max_width = 640, int max_height = 360, int quality = 85);

}  // namespace zorvel::media
