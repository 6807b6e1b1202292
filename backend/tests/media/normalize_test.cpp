/*
 * Tests the conversion of a video into a fast-start MP4, from the ffmpeg argument list alone to
 * real runs. The real runs follow the service's chain: probe the input, let the compatibility
 * check choose the actions, convert, then probe the output again. Progress readings and the French
 * error texts are checked at the end. Most tests pass the probe record along; where it is left
 * out, the conversion probes the input itself. Running them needs working ffmpeg and ffprobe
 * programs.
 */
#include "media/media_error.hpp"
#include "media/mp4_boxes.hpp"
#include "media/normalize.hpp"
#include "media/video_probe.hpp"

#include "support/temp_dir.hpp"
#include "fixtures/stand_in_program.hpp"
#include "fixtures/test_media.hpp"
#include "media/metadata_fixture.hpp"

#include <gtest/gtest.h>

namespace zm = zorvel::media;
using zm::NormalizationAction;
using zorvel::test::MediaClip;
using zorvel::test::streams;
using enum zm::NormalizationAction;
using namespace std::chrono_literals;

// Only the two recode actions change the arguments. The container and fast-start actions add
// nothing of their own, since every expected list ends with the same "+faststart" output options.
TEST(NormalizeArguments, CopyUnlessAnActionNamesTheStream) {
    using Args = std::vector<std::string>;
    const Args copy_video = {"-c:v", "copy"};
    const Args x264 = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p"};
    struct Case {
        const char* name;
        std::vector<NormalizationAction> actions;
        std::optional<std::string> audio;
        Args video_args;
        Args audio_args;
    };
    // In the last case the missing stream outweighs the action: recode_audio is requested, but
    // with no audio codec in the record the result is "-an" rather than an encoder.
    const Case cases[] = {
        {"container only", {recode_container}, "aac", copy_video, {"-c:a", "copy"}},
        {"fast start only", {remux_faststart}, "aac", copy_video, {"-c:a", "copy"}},
        {"video", {recode_video, remux_faststart}, "aac", x264, {"-c:a", "copy"}},
        {"audio", {recode_audio, recode_container}, "ac3", copy_video, {"-c:a", "aac"}},
        {"both", {recode_video, recode_audio, recode_container}, "opus", x264, {"-c:a", "aac"}},
        {"no audio stream", {recode_audio}, std::nullopt, copy_video, {"-an"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so order counts too. ffmpeg applies options to the next file
        // named, which is why the codec options must stand between the input and the output.
        Args expected = {"ffmpeg", "-i", "/in/clip.mkv"};
        expected.insert(expected.end(), c.video_args.begin(), c.video_args.end());
        expected.insert(expected.end(), c.audio_args.begin(), c.audio_args.end());
        expected.insert(expected.end(), {"-movflags", "+faststart", "-y", "/out/clip.mp4"});
        // The record says "h264" in every case, even where libx264 is expected: the action decides
        // on re-encoding, not the codec found.
        EXPECT_EQ(zm::normalize_arguments("/in/clip.mkv", "/out/clip.mp4", c.actions, streams("h264", c.audio)), expected);
    }
}

TEST(NormalizeVideo, RealConversionsEndAsFastStartMp4) {
    struct Case {
        MediaClip clip;
        bool strict;
        std::optional<std::string> codec;
        std::optional<std::string> audio_codec;
        bool pass_metadata;
    };
    // The strict flag decides the fate of VP9: the strict MOV case ends as h264, while the WebM
    // case keeps vp9 and has only its Opus audio converted to AAC.
    const Case cases[] = {
        {MediaClip::h264_aac_mkv, false, "h264", "aac", true},              // stream copy into MP4
        {MediaClip::h264_aac_mp4_moov_at_end, false, "h264", "aac", false},  // remux, probing again
        {MediaClip::vp9_ac3_mov, true, "h264", "aac", true},                 // both streams re-encoded
        {MediaClip::vp9_opus_webm, false, "vp9", "aac", true},               // VP9 kept for a class video
        {MediaClip::h264_no_audio_mp4, true, "h264", std::nullopt, false},
    };
    zorvel::test::TempDir dir("zorvel-normalize");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zorvel::test::clip_name(c.clip)));
        const auto input = zorvel::test::media_clip(c.clip);
        const auto metadata = zm::extract_metadata(input);
        auto actions = zm::check_compatibility(metadata, input, c.strict).actions;
        if (actions.empty()) {
            actions = {remux_faststart};  // the conversion runs the same for a compatible file
        }
        // The test does not create the "out" folder itself, so it relies on the conversion to do
        // so.
        const auto output = dir / "out" / (std::string(zorvel::test::clip_name(c.clip)) + ".mp4");
        EXPECT_EQ(zm::normalize_video(input, output, actions, c.pass_metadata ? std::optional(metadata) : std::nullopt),
                  output);
        const auto converted = zm::extract_metadata(output);
        EXPECT_EQ(converted.codec, c.codec);
        EXPECT_EQ(converted.audio_codec, c.audio_codec);
        // A missing duration becomes 0 and fails, being 2.0 away from the target. The 0.3 s margin
        // allows for small shifts in length when streams are repackaged or re-encoded.
        EXPECT_NEAR(converted.duration_seconds.value_or(0), 2.0, 0.3);
        EXPECT_TRUE(zm::is_faststart_mp4(output));
        // Under the same strictness the output must need no further action; otherwise a converted
        // file would be sent for conversion again.
        EXPECT_TRUE(zm::check_compatibility(converted, output, c.strict).actions.empty());
    }
}

TEST(NormalizeVideo, AConversionReportsHowFarItIs) {
    zorvel::test::TempDir dir("zorvel-normalize-progress");
    const auto input = zorvel::test::media_clip(MediaClip::vp9_ac3_mov);
    const auto metadata = zm::extract_metadata(input);
    std::vector<zm::ConversionProgress> readings;
    zm::normalize_video(input, dir / "out.mp4", {recode_video, recode_audio, recode_container}, metadata, {},
                        [&](const zm::ConversionProgress& r) { readings.push_back(r); });
    // Must be an ASSERT, because calling back() on an empty vector below would be undefined
    // behaviour.
    ASSERT_FALSE(readings.empty());
    double last = 0;
    for (const auto& r : readings) {
        // Equal readings in a row are accepted, but a step backwards is not. Starting from 0 also
        // rules out a negative first reading.
        EXPECT_GE(r.percent, last);
        EXPECT_LE(r.percent, 100.0);
        last = r.percent;
    }
    // The final reading must be exactly 100 with no time left, so a caller can rely on it as the
    // end of the conversion.
    EXPECT_EQ(readings.back().percent, 100.0);
    EXPECT_EQ(readings.back().eta_seconds, 0.0);
    EXPECT_TRUE(zm::is_faststart_mp4(dir / "out.mp4"));
}

TEST(NormalizeVideo, HevcIsReencodedForABackground) {
    const auto input = zorvel::test::optional_media_clip(MediaClip::hevc_aac_mp4_moov_at_end);
    if (!input) {
        // GTEST_SKIP returns from the test, so the empty optional is not dereferenced below.
        GTEST_SKIP() << "this ffmpeg cannot encode HEVC";
    }
    zorvel::test::TempDir dir("zorvel-normalize-hevc");
    const auto metadata = zm::extract_metadata(*input);
    const auto verdict = zm::check_compatibility(metadata, *input, true);
    const auto output = zm::normalize_video(*input, dir / "bg.mp4", verdict.actions, metadata);
    EXPECT_EQ(zm::extract_metadata(output).codec, "h264");
    EXPECT_TRUE(zm::is_faststart_mp4(output));
}

TEST(NormalizeVideo, FailuresCarryTheirFrenchMessages) {
    zorvel::test::TempDir dir("zorvel-normalize-failures");
    const auto text_file = zorvel::test::media_clip(MediaClip::text_named_mp4);
    // Turns the expected error into its text. If nothing is thrown, the marker string makes the
    // comparison fail legibly; exceptions of other types escape and fail the test.
    const auto failure = [&](const zm::MediaTools& tools) -> std::string {
        try {
            // The hand-made record spares the input a probe. Without it, ffprobe would reject the
            // text file first and ffmpeg's own failure would not be reached.
            zm::normalize_video(text_file, dir / "out.mp4", {recode_container}, streams("h264", "aac"), tools);
        } catch (const zm::MediaError& e) {
            return e.what();
        }
        return "(no MediaError)";
    };
    const std::string refused = failure({});
    // rfind from position 0 can match only at the start, so this is a prefix check. The rest is
    // ffmpeg's own output, of which only "Invalid data" is required.
    EXPECT_EQ(refused.rfind("Échec de la normalisation de la vidéo avec ffmpeg : ", 0), 0u) << refused;
    EXPECT_NE(refused.find("Invalid data"), std::string::npos) << refused;

    zm::MediaTools hanging;
    // With exec, sleep takes over the script's process, so stopping that process at the time limit
    // leaves no sleeping child behind.
    hanging.ffmpeg = zorvel::test::write_stand_in_program(dir.path(), "ffmpeg", "exec sleep 60").string();
    // 300 ms is 0.3 s, and 0.3 / 60 = 0.005, the minutes expected in the message. It is also far
    // below the 60 s sleep, so the limit is what ends the run.
    hanging.normalize_timeout = 300ms;
    EXPECT_EQ(failure(hanging),
              "La normalisation de la vidéo a dépassé 0.005 min (ffmpeg) — fichier probablement trop volumineux ou corrompu.");

    zm::MediaTools missing;
    missing.ffmpeg = (dir / "no-ffmpeg").string();
    EXPECT_EQ(failure(missing), "Programme introuvable : " + missing.ffmpeg);

    // Without a record the input is probed, and a probe failure is reported as such.
    try {
        zm::normalize_video(text_file, dir / "out2.mp4", {recode_container});
        ADD_FAILURE() << "expected a MediaError";
    } catch (const zm::MediaError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Impossible de lire le fichier vidéo avec ffprobe : ", 0), 0u);
    }
}
