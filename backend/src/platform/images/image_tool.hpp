#pragma once
//! Still images (checking, dimensions, resized copies) done by the vips command-line tools in a
//! child process with memory and time limits: a hostile image can only end the child, and the
//! service maps no image library. One tool runs at a time in the whole process: a caller waits its
//! turn on its own thread, so never call these from the event loop or an HTTP worker.

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace zorvel::images {

/// Larger images are refused before any pixel is decoded (a small file can declare a huge canvas).
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 178'956'970;

/// The image is unreadable, corrupt, too large, or its processing hit a limit. The text is the
/// decoder's own (English), for callers to put into their French message.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImageSize {
    int width = 0;
    int height = 0;
};

enum class ImageFormat { jpeg, png };

struct ResizeRequest {
    int max_width = 0;
    int max_height = 0;
    ImageFormat format = ImageFormat::jpeg;
    /// JPEG quality, 1 to 100.
    int quality = 85;
    /// PNG only: 8-bit sRGB with an alpha band, opaque where the image had none, whatever the
    /// source held (grey, 16-bit, CMYK, no alpha): one pixel layout for every reader of the file.
    bool rgba = false;
};

/// Reads the dimensions from the file's header without decoding it. Throws ImageError when the
/// file is no image, or when it declares more than MAX_IMAGE_PIXELS.
ImageSize read_image_size(const std::filesystem::path& file);

/// Checks the header as above, then decodes every pixel once and fails on any structural error
/// (a truncated or corrupt body). Throws ImageError.
ImageSize verify_image(const std::filesystem::path& file);

/// Writes `output` (JPEG or PNG as requested, whatever its name says) shrunk, never enlarged, to
/// fit within max_width x max_height with its aspect ratio kept; metadata is dropped, colours
/// are sRGB, JPEG loses any transparency. The file appears whole or not at all. Throws ImageError.
void write_resized_image(const std::filesystem::path& file, const std::filesystem::path& output,
                         const ResizeRequest& request);

}  // namespace zorvel::images
