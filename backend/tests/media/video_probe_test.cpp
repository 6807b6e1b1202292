/*
 * Runs the real ffprobe through extract_metadata and get_video_info on test clips, then replaces
 * the program with a missing, a lying and a hanging one to check the error texts. The clips share
 * known properties, such as 160x120 pictures, so one loop can check many containers. Failure
 * checks go through failure_of, which turns a thrown MediaError into its message.
 */
#include "media/media_error.hpp"
#include "media/video_probe.hpp"

#include "support/temp_dir.hpp"
#include "fixtures/stand_in_program.hpp"
#include "fixtures/test_media.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace zm = zorvel::media;
using zorvel::test::MediaClip;
using namespace std::chrono_literals;

namespace {

// Returns a marker text when nothing is thrown, so a missing failure shows up as a plain string
// mismatch. Exceptions of other types are not caught here and fail the test by themselves.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const zm::MediaError& e) {
        return e.what();
    }
    return "(no MediaError)";
}

}  // namespace

TEST(VideoProbe, MetadataOfRealClips) {
    struct Case {
        MediaClip clip;
        // An empty optional means that the clip has no stream of that type.
        std::optional<std::string> codec;
        std::optional<std::string> audio_codec;
        bool is_drm;
        // Chooses the expected size: 160x120 when true, no width and no height when false.
        bool has_picture;
    };
    const Case cases[] = {
        {MediaClip::h264_aac_mp4_faststart, "h264", "aac", false, true},
        {MediaClip::h264_aac_mkv, "h264", "aac", false, true},
        {MediaClip::vp9_ac3_mov, "vp9", "ac3", false, true},
        {MediaClip::vp9_opus_webm, "vp9", "opus", false, true},
        {MediaClip::h264_no_audio_mp4, "h264", std::nullopt, false, true},
        {MediaClip::aac_no_video_mp4, std::nullopt, "aac", false, false},
        // ffprobe shows this one as plain H.264/AAC: only the boxes tell.
        {MediaClip::cenc_encrypted_mp4, "h264", "aac", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zorvel::test::clip_name(c.clip)));
        const auto metadata = zm::extract_metadata(zorvel::test::media_clip(c.clip));
        EXPECT_EQ(metadata.codec, c.codec);
        EXPECT_EQ(metadata.audio_codec, c.audio_codec);
        EXPECT_EQ(metadata.is_drm, c.is_drm);
        // Has to be an ASSERT, because the next check dereferences the optional.
        ASSERT_TRUE(metadata.duration_seconds.has_value());
        // Containers round durations and audio frames overrun the end a little, so anything from
        // 1.8 to 2.2 seconds passes.
        EXPECT_NEAR(*metadata.duration_seconds, 2.0, 0.2);
        EXPECT_EQ(metadata.width, c.has_picture ? std::optional(160) : std::nullopt);
        EXPECT_EQ(metadata.height, c.has_picture ? std::optional(120) : std::nullopt);
    }
}

TEST(VideoProbe, StillImagesAreSingleVideoStreams) {
    // ffprobe names the codec and not the file type, which is why a JPEG file is expected as
    // mjpeg.
    const std::pair<MediaClip, const char*> cases[] = {
        {MediaClip::png_image, "png"}, {MediaClip::jpeg_image, "mjpeg"}, {MediaClip::webp_image, "webp"}};
    for (const auto& [clip, codec] : cases) {
        SCOPED_TRACE(codec);
        const auto metadata = zm::extract_metadata(zorvel::test::media_clip(clip));
        EXPECT_EQ(metadata.codec, codec);
        EXPECT_EQ(metadata.width, 160);
        EXPECT_EQ(metadata.audio_codec, std::nullopt);
        EXPECT_FALSE(metadata.is_drm);
    }
}

TEST(VideoProbe, HevcWhenTheEncoderExists) {
    // The result is empty when the installed ffmpeg has no HEVC encoder; the test is then skipped
    // instead of failing.
    const auto clip = zorvel::test::optional_media_clip(MediaClip::hevc_aac_mp4_faststart);
    if (!clip) {
        GTEST_SKIP() << "this ffmpeg cannot encode HEVC";
    }
    EXPECT_EQ(zm::extract_metadata(*clip).codec, "hevc");
}

TEST(VideoProbe, ProbeDocumentHasFormatAndStreams) {
    const auto info = zm::get_video_info(zorvel::test::media_clip(MediaClip::h264_aac_mkv));
    EXPECT_TRUE(info.at("format").contains("duration"));
    // One video and one audio stream.
    EXPECT_EQ(info.at("streams").size(), 2u);
}

TEST(VideoProbe, NamesThatLookLikeOptionsOrProtocolsAreReadAsFiles) {
    zorvel::test::TempDir dir("zorvel-probe-names");
    const auto clip = zorvel::test::media_clip(MediaClip::h264_aac_mp4_faststart);
    const auto previous = std::filesystem::current_path();
    // The names must reach ffprobe bare. With a folder in front, "-i.mp4" would no longer start
    // with a dash and "concat:" would no longer stand where a protocol is read.
    std::filesystem::current_path(dir.path());
    for (const char* name : {"-i.mp4", "concat:x.mp4", "file:y.mp4"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(clip, name);
        EXPECT_EQ(zm::extract_metadata(name).codec, "h264");
    }
    // The working directory belongs to the whole process, so it is put back before TempDir goes
    // out of scope and before other tests run.
    std::filesystem::current_path(previous);
}

TEST(VideoProbe, FailuresCarryTheirFrenchMessages) {
    zorvel::test::TempDir dir("zorvel-probe-failures");
    const auto text_file = zorvel::test::media_clip(MediaClip::text_named_mp4);

    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(failure_of([&] { zm::extract_metadata(text_file); }).rfind("Impossible de lire le fichier vidéo avec ffprobe : ", 0), 0u);
    // ffprobe's own explanation has to be carried inside the message.
    EXPECT_NE(failure_of([&] { zm::get_video_info(text_file); }).find("Invalid data"), std::string::npos);
    EXPECT_EQ(failure_of([&] { zm::get_video_info(dir / "absent.mp4"); }).rfind("Impossible de lire le fichier vidéo avec ffprobe : ", 0), 0u);

    zm::MediaTools missing;
    // Nothing is created at this path, so starting the program fails.
    missing.ffprobe = (dir / "no-ffprobe").string();
    // The message names the program, not the folders of the machine.
    EXPECT_EQ(failure_of([&] { zm::get_video_info(text_file, missing); }),
              "Erreur lors de la lecture des métadonnées : Programme introuvable : no-ffprobe");

    zm::MediaTools lying;
    lying.ffprobe = zorvel::test::write_stand_in_program(dir.path(), "ffprobe-lies", "echo 'not json'").string();
    EXPECT_EQ(failure_of([&] { zm::get_video_info(text_file, lying); }).rfind("Erreur lors de la lecture des métadonnées : ", 0), 0u);

    zm::MediaTools hanging;
    // With exec the script's process becomes sleep itself, so ending that process leaves no child
    // running for the rest of the minute.
    hanging.ffprobe = zorvel::test::write_stand_in_program(dir.path(), "ffprobe-hangs", "exec sleep 60").string();
    // Far below the 60 seconds of sleep, so the limit is what ends the call; 200ms appears in the
    // message as 0.2s.
    hanging.probe_timeout = 200ms;
    EXPECT_EQ(failure_of([&] { zm::get_video_info(text_file, hanging); }), "L'analyse du fichier vidéo a dépassé 0.2s (ffprobe)");
}
