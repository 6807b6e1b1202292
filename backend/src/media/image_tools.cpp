/*
 * Checks and shrinks still images with libvips. Both entry points start the library on first use,
 * then open the file through one helper that refuses oversized canvases from the header.
 * Verification reads the pixels through to the end, while the thumbnail path uses the helper for
 * its size check and lets libvips load the file again at a reduced size. Library errors leave as
 * ImageError, with the text taken from libvips's global buffer.
 */
#include "media/image_tools.hpp"

#include <vips/vips8>

#include <fmt/format.h>

#include <mutex>
#include <string>

namespace zorvel::media {
namespace {

void ensure_vips() {
    static std::once_flag once;
    // A throw leaves the flag unset, so the next call tries the start-up again.
    std::call_once(once, [] {
        if (vips_init("zorvel") != 0) {
            const std::string error = vips_error_buffer();
            vips_error_clear();
            throw ImageError("libvips : " + error);
        }
    });
}

std::string vips_text(const vips::VError& e) {
    std::string text = e.what();
    // The library keeps its messages in a global buffer: clear it so they do not pile up.
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

vips::VImage open_checked(const std::filesystem::path& file) {
    auto image = vips::VImage::new_from_file(
        file.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR));
    // Widened before multiplying: 50,000 x 50,000 is 2.5 billion, more than a 32-bit int holds.
    const auto pixels = static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(image.height());
    if (pixels > MAX_IMAGE_PIXELS) {
        throw ImageError(fmt::format("image too large ({}x{} pixels, at most {})", image.width(), image.height(),
                                     MAX_IMAGE_PIXELS));
    }
    return image;
}

}  // namespace

void verify_image(const std::filesystem::path& file) {
    ensure_vips();
    try {
        // The header alone says nothing of a truncated or corrupt body: average every pixel.
        (void)open_checked(file).avg();
    } catch (const vips::VError& e) {
        throw ImageError(vips_text(e));
    }
}

void write_image_thumbnail(const std::filesystem::path& file, const std::filesystem::path& output, int max_width,
                           int max_height, int quality) {
    ensure_vips();
    try {
        (void)open_checked(file);
        // The two limits form a box: 1920x1080 becomes 640x360 with the defaults, and 1000x1000
        // becomes 360x360.
        auto thumb = vips::VImage::thumbnail(
            file.c_str(), max_width,
            vips::VImage::option()->set("height", max_height)->set("size", VIPS_SIZE_DOWN));
        if (thumb.interpretation() != VIPS_INTERPRETATION_sRGB) thumb = thumb.colourspace(VIPS_INTERPRETATION_sRGB);
        // JPEG has no alpha channel, so the first three bands are kept and transparency is dropped
        // without blending.
        if (thumb.bands() > 3) thumb = thumb.extract_band(0, vips::VImage::option()->set("n", 3));
        if (thumb.format() != VIPS_FORMAT_UCHAR) thumb = thumb.cast(VIPS_FORMAT_UCHAR);
        // Rendering into memory first makes a decoding error surface before the output is opened.
        thumb.copy_memory().jpegsave(output.c_str(), vips::VImage::option()->set("Q", quality));
    } catch (const vips::VError& e) {
        // A failed removal is ignored so that the image error is the one reported.
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        throw ImageError(vips_text(e));
    }
}

}  // namespace zorvel::media
