/*
 * Builds small MP4 files byte by byte and checks two readers on them: one tells whether the movie
 * box comes before the media data at the top level, the other whether the movie box marks its
 * tracks as encrypted. The byte helpers return strings that nest by concatenation, the fixture
 * writes the result to a temporary directory, and the reader under test gets the path. A last test
 * asks both questions of real clips.
 */
#include "media/mp4_boxes.hpp"

#include "support/temp_dir.hpp"
#include "fixtures/test_media.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace zm = zorvel::media;
using zorvel::test::MediaClip;

namespace {

using Bytes = std::string;

// Big-endian, as MP4 stores its numbers: 512 becomes 00 00 02 00. The braces build the string from
// a list of four characters, so zero bytes are kept.
Bytes be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

Bytes be64(std::uint64_t v) {
    return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}

// A box with a 32-bit size covering header and payload.
Bytes box(const std::string& type, const Bytes& payload = {}) {
    // The 8 covers four size bytes and four type bytes, so `type` must be exactly four characters
    // long. An empty payload gives a valid box of size 8.
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}

// The same box with the 64-bit size form.
Bytes large_box(const std::string& type, const Bytes& payload = {}) {
    // A 32-bit size of 1 announces that the real size follows the type as 64 bits. The header then
    // takes 4 + 4 + 8 = 16 bytes, which the size includes.
    return be32(1) + type + be64(16 + payload.size()) + payload;
}

// A header whose size field says whatever the test wants.
Bytes header(std::uint32_t size, const std::string& type) {
    // Nothing is appended to match the size, so it may contradict the bytes that the caller puts
    // behind it.
    return be32(size) + type;
}

// A sample description holding one sample entry of `entry_type` (its fixed fields zeroed).
Bytes movie_with_entry(const std::string& entry_type) {
    // The two numbers ahead of the entry are the version with flags, then the entry count of 1.
    // The 78 zero bytes are used for every entry type, "enca" included.
    const Bytes stsd = box("stsd", be32(0) + be32(1) + box(entry_type, Bytes(78, '\0')));
    // The entry sits six levels deep (moov, trak, mdia, minf, stbl, stsd), so a reader has to
    // descend through each container to see its type.
    return box("moov", box("mvhd", Bytes(100, '\0')) +
                           box("trak", box("mdia", box("minf", box("stbl", stsd)))));
}

}  // namespace

// GoogleTest builds a new fixture object for each test, so each has its own directory and file
// names need to differ only within one test.
class Mp4Boxes : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        const auto path = dir_ / name;
        // Binary mode keeps line-feed bytes from being translated on platforms that do so. The
        // unnamed stream closes at the end of this statement, so the file is complete before its
        // path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    zorvel::test::TempDir dir_{"zorvel-mp4-boxes"};
};

TEST_F(Mp4Boxes, FastStartWalkOfTopLevelHeaders) {
    const Bytes ftyp = box("ftyp", "isom" + be32(512));
    const Bytes media = box("mdat", Bytes(4000, 'x'));
    const Bytes movie = box("moov", box("mvhd", Bytes(100, '\0')));
    struct Case {
        const char* name;
        Bytes bytes;
        bool faststart;
    };
    // A size of 0 means that the box runs to the end of the file, so the moov behind it counts as
    // payload. Sizes of 7, or 4 in the 64-bit form, are smaller than the header itself and give
    // the walk no valid next position. The claimed 100000 bytes overrun a file of 16 + 8 + 116 =
    // 140 bytes. All of these must answer false, even though a moov follows.
    const Case cases[] = {
        {"moov first", ftyp + movie + media, true},
        {"mdat first", ftyp + media + movie, false},
        {"moov after free space", ftyp + box("free", Bytes(300, '\0')) + movie + media, true},
        {"64-bit sizes are honoured", large_box("ftyp", "isom") + large_box("free", Bytes(70000, '\0')) + movie, true},
        {"64-bit mdat first", ftyp + large_box("mdat", Bytes(50, 'x')) + movie, false},
        {"size 0 before moov", ftyp + header(0, "free") + movie, false},
        {"size below 8 before moov", ftyp + header(7, "free") + movie, false},
        {"64-bit size below 8", ftyp + be32(1) + "free" + be64(4) + movie, false},
        {"size beyond the end", ftyp + header(100000, "free") + movie, false},
        {"truncated 64-bit size", ftyp + be32(1) + "free" + Bytes(3, '\0'), false},
        {"neither box", ftyp + box("free"), false},
        {"shorter than a header", Bytes("\0\0\0", 3), false},
        {"empty file", Bytes(), false},
        {"a type with non-ASCII bytes is just another box", ftyp + be32(8) + "\xffmoo" + movie, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zm::is_faststart_mp4(write("case" + std::to_string(n++) + ".mp4", c.bytes)), c.faststart);
    }
}

// A missing file and a directory must both give a plain false; an exception escaping from the
// reader would fail the test.
TEST_F(Mp4Boxes, UnreadableFilesAnswerFalseWithoutFailing) {
    EXPECT_FALSE(zm::is_faststart_mp4(dir_ / "absent.mp4"));
    EXPECT_FALSE(zm::is_faststart_mp4(dir_.path()));
    EXPECT_FALSE(zm::has_encrypted_mp4_tracks(dir_ / "absent.mp4"));
}

TEST_F(Mp4Boxes, EncryptedTracksInTheMovieBox) {
    const Bytes ftyp = box("ftyp", "isom" + be32(512));
    const Bytes media = box("mdat", Bytes(100, 'x'));
    struct Case {
        const char* name;
        Bytes bytes;
        bool encrypted;
    };
    // "encv" and "enca" take the place of the codec name in a sample entry, and "pssh" carries
    // protection data. A plain byte search would wrongly report the two cases with names inside a
    // payload. In the Matroska case the first four bytes, read as a size, go far beyond the
    // 13-byte file.
    const Case cases[] = {
        {"clear video entry", ftyp + movie_with_entry("avc1") + media, false},
        {"encrypted video entry", ftyp + movie_with_entry("encv") + media, true},
        {"encrypted audio entry after mdat", ftyp + media + movie_with_entry("enca"), true},
        {"protection header in moov", ftyp + box("moov", box("pssh", Bytes(40, '\0'))) + media, true},
        // Box names inside sample data or other payloads are not structure.
        {"name inside mdat only", ftyp + box("mdat", "....encvpssh....") + movie_with_entry("avc1"), false},
        {"name inside a leaf box", ftyp + box("moov", box("udta", "encv")) + media, false},
        {"not an MP4 at all", Bytes("\x1a\x45\xdf\xa3 matroska"), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zm::has_encrypted_mp4_tracks(write("enc" + std::to_string(n++) + ".mp4", c.bytes)), c.encrypted);
    }
}

TEST(Mp4BoxesOnClips, RealFiles) {
    struct Case {
        MediaClip clip;
        bool faststart;
        bool encrypted;
    };
    // The two answers are independent: the encrypted clip is not fast-start, and the fast-start
    // clip is not encrypted. Files that are not MP4 must answer false to both.
    const Case cases[] = {
        {MediaClip::h264_aac_mp4_faststart, true, false},
        {MediaClip::h264_aac_mp4_moov_at_end, false, false},
        {MediaClip::h264_aac_mkv, false, false},
        {MediaClip::text_named_mp4, false, false},
        {MediaClip::cenc_encrypted_mp4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zorvel::test::clip_name(c.clip)));
        const auto path = zorvel::test::media_clip(c.clip);
        EXPECT_EQ(zm::is_faststart_mp4(path), c.faststart);
        EXPECT_EQ(zm::has_encrypted_mp4_tracks(path), c.encrypted);
    }
}
