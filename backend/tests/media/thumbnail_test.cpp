/*
 * Checks how a video thumbnail is made, from the choice of seek offsets to the JPEG on disk. The
 * plan tests cover the arithmetic alone, and two tests run the real ffmpeg on sample clips. The
 * remaining tests replace ffmpeg with a small shell script that logs the offset of each run, which
 * makes the order and number of attempts visible. Together they fix the sequence: first offset,
 * optional fallback, then 0.0, stopping at the first usable frame, a time-out or a missing
 * program.
 */
#include "media/media_error.hpp"
#include "media/thumbnail.hpp"

#include "support/temp_dir.hpp"
#include "fixtures/stand_in_program.hpp"
#include "fixtures/test_media.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zm = zorvel::media;
using zorvel::test::MediaClip;
using namespace std::chrono_literals;

TEST(ThumbnailPlan, OffsetsForEachDuration) {
    struct Case {
        const char* name;
        std::optional<double> duration;
        double first;
        std::optional<double> fallback;
    };
    // An unknown or zero duration starts at 5 s. Up to one second the first offset is a tenth of
    // the duration, so 0.9 gives 0.09; the longer rows fit a tenth with a minimum of 1 s, so 2.0
    // gives 1.0 and 600 gives 60. The fallback is 0.1, dropped when the first offset already is
    // 0.1, and 0.0 for a clip too short to reach 0.1.
    const Case cases[] = {
        {"unknown duration", std::nullopt, 5.0, 0.1},
        {"zero duration", 0.0, 5.0, 0.1},
        {"one second: the first offset already is 0.1", 1.0, 0.1, std::nullopt},
        {"very short", 0.05, 0.1 * 0.05, 0.0},
        {"two seconds", 2.0, 1.0, 0.1},
        {"ten minutes", 600.0, 60.0, 0.1},
        {"under a second", 0.9, 0.1 * 0.9, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = zm::plan_thumbnail(c.duration);
        EXPECT_DOUBLE_EQ(plan.first, c.first);
        EXPECT_EQ(plan.fallback, c.fallback);
        EXPECT_EQ(plan.last, 0.0);
    }
}

TEST(ThumbnailPlan, OffsetsAreWrittenAsPlainDecimals) {
    EXPECT_EQ(zm::format_seconds(5.0), "5.0");
    EXPECT_EQ(zm::format_seconds(0.1), "0.1");
    EXPECT_EQ(zm::format_seconds(60.0), "60.0");
    EXPECT_EQ(zm::format_seconds(0.0), "0.0");
    // A very small value must not switch to exponent notation, and whole numbers keep their ".0".
    EXPECT_EQ(zm::format_seconds(0.00001), "0.00001");
}

TEST(Thumbnail, OneJpegFrameAtTheVideoSize) {
    zorvel::test::TempDir dir("zorvel-thumbnail");
    // Neither folder exists yet; generating the thumbnail has to create both.
    const auto thumbs = dir / "nested" / "thumbnails";
    const auto path = zm::generate_thumbnail(zorvel::test::media_clip(MediaClip::h264_aac_mp4_faststart), thumbs, 2.0);
    EXPECT_EQ(path.parent_path(), thumbs);
    const std::string name = path.filename().string();
    ASSERT_EQ(name.size(), 6u + 32u + 4u) << name;
    EXPECT_EQ(name.substr(0, 6), "thumb_");
    // The first character after the prefix that is not a lower-case hex digit is the dot at 6 + 32
    // = 38, so the random-looking part is exactly 32 digits long.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 6), 38u) << name;
    EXPECT_EQ(name.substr(38), ".jpg");
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 3), "\xff\xd8\xff");  // JPEG start of image
}

TEST(Thumbnail, ShortVideoFallsBackToTheStart) {
    // A claimed duration far beyond the file makes the first seek land after the end, where
    // ffmpeg writes nothing; a later attempt still finds a frame.
    zorvel::test::TempDir dir("zorvel-thumbnail-short");
    // A duration of 600 puts the first attempt at 60 s.
    const auto path = zm::generate_thumbnail(zorvel::test::media_clip(MediaClip::h264_no_audio_mp4), dir.path(), 600.0);
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

class ThumbnailWithStandIn : public ::testing::Test {
protected:
    // The stand-in records its seek offset, then behaves as `behaviour` says.
    zm::MediaTools tools_with(const std::string& behaviour) {
        // The script logs its second argument, so these tests rely on the seek offset being the
        // second argument given to ffmpeg. Each run appends one line.
        zm::MediaTools tools;
        tools.ffmpeg = zorvel::test::write_stand_in_program(
                           dir_.path(), "ffmpeg", "echo \"$2\" >> '" + (dir_ / "offsets").string() + "'\n" + behaviour)
                           .string();
        return tools;
    }

    std::vector<std::string> offsets() const {
        std::ifstream file(dir_ / "offsets");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string failure(std::optional<double> duration, const zm::MediaTools& tools) {
        try {
            zm::generate_thumbnail(dir_ / "video.mp4", dir_ / "thumbs", duration, tools);
        } catch (const zm::MediaError& e) {
            return e.what();
        }
        return "(no MediaError)";
    }

    zorvel::test::TempDir dir_{"zorvel-thumbnail-attempts"};
};

TEST_F(ThumbnailWithStandIn, AllAttemptsRefusedGiveTheEmptyOutputMessage) {
    const auto tools = tools_with("echo refused >&2; exit 1");
    struct Case {
        std::optional<double> duration;
        std::vector<std::string> offsets;
    };
    // One second has no fallback, hence two attempts. For 0.05 the fallback is itself 0.0, so the
    // start is tried twice; its first offset is the exact text of the double 0.1 * 0.05.
    const Case cases[] = {
        {std::nullopt, {"5.0", "0.1", "0.0"}},
        {1.0, {"0.1", "0.0"}},
        {0.05, {"0.005000000000000001", "0.0", "0.0"}},
        {600.0, {"60.0", "0.1", "0.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration ? std::to_string(*c.duration) : "null");
        // The script appends to this file, so the previous case's lines must go first.
        std::filesystem::remove(dir_ / "offsets");
        EXPECT_EQ(failure(c.duration, tools),
                  "Impossible de générer la miniature avec ffmpeg : le fichier de sortie est vide ou inexistant.");
        EXPECT_EQ(offsets(), c.offsets);
    }
}

TEST_F(ThumbnailWithStandIn, EmptyOutputsMoveOnAndLeaveNothingBehind) {
    // Exit 0 with an empty file is not a thumbnail either.
    const auto tools = tools_with("for last; do :; done; : > \"$last\"");
    EXPECT_EQ(failure(std::nullopt, tools).rfind("Impossible de générer la miniature", 0), 0u);
    EXPECT_EQ(offsets().size(), 3u);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "thumbs"));
}

TEST_F(ThumbnailWithStandIn, ALaterAttemptCanSucceed) {
    // Only the attempt at 0.0 writes a file, so success requires going through the whole sequence.
    const auto tools = tools_with("[ \"$2\" = 0.0 ] || exit 1; for last; do :; done; echo jpeg > \"$last\"");
    const auto path = zm::generate_thumbnail(dir_ / "video.mp4", dir_ / "thumbs", std::nullopt, tools);
    EXPECT_EQ(offsets(), (std::vector<std::string>{"5.0", "0.1", "0.0"}));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

TEST_F(ThumbnailWithStandIn, TimeOutOrMissingToolEndsAtOnce) {
    // exec replaces the shell with sleep, so the process that gets stopped is the one that hangs.
    // The partial file written before it must be removed.
    auto hanging = tools_with("for last; do :; done; echo partial > \"$last\"; exec sleep 60");
    hanging.thumbnail_timeout = 200ms;
    EXPECT_EQ(failure(std::nullopt, hanging), "La génération de la miniature a dépassé 0.2s (ffmpeg)");
    // One logged offset: a time-out ends the work instead of moving on to the next attempt.
    EXPECT_EQ(offsets(), std::vector<std::string>{"5.0"});
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "thumbs"));

    zm::MediaTools missing;
    missing.ffmpeg = (dir_ / "no-ffmpeg").string();
    EXPECT_EQ(failure(std::nullopt, missing), "Programme introuvable : " + missing.ffmpeg);
}
