/*
 * Checks how a Range header becomes a span of bytes, how a file name becomes a content type, and
 * what response a media file gets. The parser takes the header and the file size and yields
 * inclusive start and end offsets, or nothing. The response turns them into an offset and a
 * length, or carries a JSON error body.
 */
#include "core/streaming/byte_range.hpp"
#include "core/streaming/media_stream.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace zorvel::core;

TEST(ByteRange, ParsesAndClampsLikeTheMediaElementsExpect) {
    struct Case {
        const char* header;
        std::uint64_t start, end;
    };
    // With 1000 bytes the last offset is 999. A suffix counts from the end, so -300 starts at 1000
    // - 300 = 700 and -5000 stops at 0. A start past the end becomes 999, and an end before the
    // start is raised to it, as in 300-100.
    const Case cases[] = {
        {"", 0, 999},
        {"bytes=0-", 0, 999},
        {"bytes=100-199", 100, 199},
        {"bytes=-300", 700, 999},
        {"bytes=-5000", 0, 999},
        {"bytes=5000-", 999, 999},
        {"bytes=300-100", 300, 300},
        {"bytes=990-5000", 990, 999},
        {" bytes=10-20 ", 10, 20},
        {"bytes=-0", 999, 999},
    };
    for (const auto& c : cases) {
        auto r = parse_byte_range(c.header, 1000);
        ASSERT_TRUE(r) << c.header;
        EXPECT_EQ(r->start, c.start) << c.header;
        EXPECT_EQ(r->end, c.end) << c.header;
    }
    for (const char* bad : {"bytes=abc-", "bytes=0-1,5-6", "items=0-10", "bytes=1-x", "bytes=0x10-"}) {
        EXPECT_FALSE(parse_byte_range(bad, 1000)) << bad;
    }
}

TEST(MediaStream, ContentTypesByExtension) {
    struct Case {
        const char* file;
        const char* background;
        const char* audio;
    };
    // Unknown extensions fall back to video/mp4 for backgrounds and to application/octet-stream
    // for audio; letter case does not matter.
    const Case cases[] = {
        {"a.png", "image/png", "application/octet-stream"}, {"a.JPG", "image/jpeg", "application/octet-stream"},
        {"a.jpeg", "image/jpeg", "application/octet-stream"}, {"a.webp", "image/webp", "application/octet-stream"},
        {"a.WEBM", "video/webm", "audio/webm"}, {"a.mp4", "video/mp4", "audio/mp4"},
        {"a.mov", "video/mp4", "application/octet-stream"}, {"a.mp3", "video/mp4", "audio/mpeg"},
        {"a.m4a", "video/mp4", "audio/mp4"}, {"a.opus", "video/mp4", "audio/ogg"},
        {"a.flac", "video/mp4", "audio/flac"}, {"a.wav", "video/mp4", "audio/wav"},
        {"a.aac", "video/mp4", "audio/aac"}, {"noext", "video/mp4", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(background_content_type(c.file), c.background) << c.file;
        EXPECT_EQ(content_type_for(c.file), c.audio) << c.file;
    }
    for (const char* image : {"/x/bg_1.jpg", "/x/bg_1.JPEG", "bg.png", "bg.webp"}) {
        EXPECT_TRUE(is_image_background(image)) << image;
    }
    // A bare png has no dot, and in /x.png/bg the dot belongs to the directory, so neither counts
    // as an extension.
    for (const char* other : {"/x/bg_1.mp4", "bg.webm", "bg.gif", "png", "/x.png/bg", "name."}) {
        EXPECT_FALSE(is_image_background(other)) << other;
    }
}

TEST(MediaStream, ResponderAnswersRangesAndMissingFiles) {
    zorvel::test::TempDir dir;
    zorvel::test::write_file(dir / "v.mp4", std::string(1000, 'v'));
    auto whole = range_stream_response(dir / "v.mp4", "", "video/mp4");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Content-Range"), "bytes 0-999/1000");
    EXPECT_EQ(whole.file->length, 1000u);
    auto part = range_stream_response(dir / "v.mp4", "bytes=100-199", "video/mp4");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.file->offset, 100u);
    // Both ends are included: 199 - 100 + 1 = 100 bytes.
    EXPECT_EQ(part.file->length, 100u);
    EXPECT_EQ(range_stream_response(dir / "v.mp4", "bytes=0-1,5-6", "video/mp4").body,
              R"({"detail":"Header de Range invalide"})");
    EXPECT_EQ(range_stream_response(dir / "gone.mp4", "bytes=0-", "video/mp4").body,
              R"({"detail":"Fichier manquant sur le disque"})");
    zorvel::test::write_file(dir / "empty.mp3", "");
    // An empty file has no byte for a range to name, so the request gets a plain 200 without a
    // file part.
    auto empty = range_stream_response(dir / "empty.mp3", "bytes=0-", "audio/mpeg");
    EXPECT_EQ(empty.status, 200);
    EXPECT_FALSE(empty.file);
}
