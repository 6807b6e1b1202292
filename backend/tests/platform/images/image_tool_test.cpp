// The image tool against the real vips programs, on small images that ffmpeg generates.
#include "platform/images/image_tool.hpp"
#include "platform/process/process.hpp"

#include "support/temp_dir.hpp"
#include "fixtures/test_media.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace zorvel::images;
using zorvel::test::MediaClip;
using zorvel::test::TempDir;
using zorvel::test::media_clip;

namespace {

// The stream is not checked, so a file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& file, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a program reads it.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Bit-by-bit CRC-32 in the reflected form that PNG chunks use: it starts from all ones and the
// result is inverted at the end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the most significant byte first: 100000 is 0x000186A0 and becomes
// the bytes 00 01 86 A0.
std::string big_endian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The small PNG fixture with its header rewritten to declare 100000 x 100000 RGB pixels:
// decoding it would need 30 GB.
std::string png_bomb() {
    std::string png = read_all(media_clip(MediaClip::png_image));
    // Signature (8), then the IHDR chunk: length (4), type (4), width, height, ..., CRC of type and data.
    png.replace(16, 8, big_endian(100000) + big_endian(100000));
    // The sum covers 17 bytes from offset 12, the chunk type (4) and its data (13), and is stored
    // right after them at 12 + 17 = 29. It has to be computed after the dimensions are replaced,
    // or the header would fail its checksum and no longer test the size limit.
    png.replace(29, 4, big_endian(crc32(png.substr(12, 17))));
    return png;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the file is
// not scanned.
bool starts_with(const std::string& bytes, std::string_view magic) { return bytes.rfind(magic, 0) == 0; }

}  // namespace

TEST(ImageTool, ReadsDimensionsFromTheHeaderWhateverTheName) {
    TempDir dir("zorvel-images");
    // A name that looks like vips options, and one that looks like a command-line switch.
    for (const std::string name : {"plain.png", "a[Q=1].png", "-x.jpg"}) {
        SCOPED_TRACE(name);
        // The content always agrees with the extension here; only the shape of the name varies.
        const auto clip = media_clip(name.ends_with(".png") ? MediaClip::png_image : MediaClip::jpeg_image);
        fs::copy_file(clip, dir / name);
        const auto size = read_image_size(dir / name);
        EXPECT_EQ(size.width, 160);
        EXPECT_EQ(size.height, 120);
    }
}

TEST(ImageTool, RefusesWhatIsNoSoundImage) {
    TempDir dir("zorvel-images");
    write_all(dir / "bomb.png", png_bomb());
    write_all(dir / "text.png", "plain text, not an image");
    const auto whole = read_all(media_clip(MediaClip::png_image));
    // Half the file keeps the header, which comes first, but loses part of the pixel data. That is
    // why the dimensions can still be read while a full decode fails.
    write_all(dir / "truncated.png", whole.substr(0, whole.size() / 2));

    struct Case {
        const char* file;
        bool header_readable;  // read_image_size succeeds, only the decode fails
        // An empty text is found in any message, so for those cases only the check for a non-empty
        // message says something about the wording.
        const char* text;      // part of the message
    };
    const Case cases[] = {
        {"bomb.png", false, "image too large (100000x100000 pixels"},
        {"text.png", false, ""},
        {"truncated.png", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.header_readable) {
            EXPECT_NO_THROW(read_image_size(dir / c.file));
        } else {
            EXPECT_THROW(read_image_size(dir / c.file), ImageError);
        }
        try {
            verify_image(dir / c.file);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()), "");
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
    // The counterpart of the refusals: a whole image passes and its dimensions are returned.
    EXPECT_EQ(verify_image(media_clip(MediaClip::webp_image)).width, 160);
}

TEST(ImageTool, WritesABoundedCopyInTheRequestedFormat) {
    TempDir dir("zorvel-images");
    const auto source = media_clip(MediaClip::png_image);  // 160 x 120
    struct Case {
        const char* output;
        ResizeRequest request;
        int width, height;
        std::string_view magic;
    };
    // Expected sizes keep the 4:3 shape and follow the tighter bound. For 64 x 64 the scale is
    // min(64/160, 64/120) = 0.4, giving 64 x 48; for 640 x 60 it is min(4, 0.5) = 0.5, giving 80 x
    // 60.
    const Case cases[] = {
        {"thumb.jpg", {.max_width = 64, .max_height = 64}, 64, 48, "\xFF\xD8\xFF"},
        {"tall.jpg", {.max_width = 640, .max_height = 60, .quality = 50}, 80, 60, "\xFF\xD8\xFF"},
        // Never enlarged; the format follows the request, not the name.
        {"logo.img", {.max_width = 800, .max_height = 800, .format = ImageFormat::png}, 160, 120, "\x89PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        write_resized_image(source, dir / c.output, c.request);
        const auto size = read_image_size(dir / c.output);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        // The first bytes of the content prove the format, since the name "logo.img" says nothing
        // about it.
        EXPECT_TRUE(starts_with(read_all(dir / c.output), c.magic));
    }
    // One entry for each case: a temporary file left beside the outputs would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(ImageTool, RgbaPngsHaveFourBytesPerPixelWhateverTheSource) {
    TempDir dir("zorvel-images");
    // Grey at 16 bits and an opaque picture: neither has the alpha band a logo reader expects.
    const auto grey = dir / "grey16.png";
    const auto made = zorvel::process::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                            "color=c=gray:s=90x30:d=1", "-frames:v", "1", "-pix_fmt", "gray16be",
                                            grey.string()});
    // Without the grey source the third pass below would fail for an unrelated reason, so the test
    // stops here and shows what ffmpeg printed.
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const auto& source : {media_clip(MediaClip::png_image), media_clip(MediaClip::jpeg_image), grey}) {
        SCOPED_TRACE(source.filename().string());
        // The three passes share one output name, so the second and third also replace an existing
        // file, and the final count stays at two.
        const auto out = dir / "logo.png";
        write_resized_image(source, out, {.max_width = 80, .max_height = 80, .format = ImageFormat::png, .rgba = true});
        const auto header = zorvel::process::run({"vipsheader", "-a", out.string()});
        // Four bands of one unsigned byte each make the four bytes per pixel. The grey source has
        // to gain bands and lose depth to get there, the JPEG has to gain an alpha band.
        EXPECT_NE(header.out.find("bands: 4"), std::string::npos) << header.out;
        EXPECT_NE(header.out.find("format: uchar"), std::string::npos) << header.out;
        EXPECT_LE(read_image_size(out).width, 80);
    }
    // Nothing but the logo and the grey source: the steps between leave no file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ImageTool, AFailedResizeLeavesNoFile) {
    TempDir dir("zorvel-images");
    const auto whole = read_all(media_clip(MediaClip::jpeg_image));
    write_all(dir / "truncated.jpg", whole.substr(0, whole.size() / 2));
    write_all(dir / "bomb.png", png_bomb());
    for (const char* source : {"truncated.jpg", "bomb.png"}) {
        SCOPED_TRACE(source);
        // The two sources are unusable in different ways, one with its data cut short and one
        // declaring too many pixels, and both must end in the same exception type.
        EXPECT_THROW(write_resized_image(dir / source, dir / "out.jpg", {.max_width = 64, .max_height = 64}),
                     ImageError);
    }
    // The two entries are the sources written above; a partial out.jpg or a leftover intermediate
    // file would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}
