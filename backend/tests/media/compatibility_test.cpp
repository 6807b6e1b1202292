/*
 * Checks how a video's codecs, extension and index position become a verdict: playable or not, and
 * which conversions to run. The first tests call the decision with made-up metadata and a callback
 * for the fast start question, so they need no media. The later ones probe real clips and pass the
 * metadata and path to check_compatibility, which must reach the same verdicts. The strict flag is
 * for backgrounds, which accept fewer video codecs than class videos.
 */
#include "media/compatibility.hpp"

#include "fixtures/test_media.hpp"
#include "media/metadata_fixture.hpp"
#include "media/video_probe.hpp"

#include <gtest/gtest.h>

namespace zm = zorvel::media;
using zm::NormalizationAction;
using zorvel::test::MediaClip;
using zorvel::test::streams;
using enum zm::NormalizationAction;

TEST(CompatibilityDecision, TableOfCases) {
    struct Case {
        const char* name;
        zm::VideoMetadata metadata;
        const char* extension;
        bool strict;
        bool faststart;  // what the file would answer if asked
        bool compatible;
        std::vector<NormalizationAction> actions;
        // Whether the callback may be called at all. It is not asked when there is no video, or
        // when the container is to be recoded anyway.
        bool faststart_asked;
    };
    // Only .mp4 and .m4v pass as containers here; .mov, .mkv, .webm, .avi and a missing extension
    // all give recode_container. HEVC and VP9 video pass for a class video and are recoded for a
    // background. A missing stream never needs recoding. Actions are compared in order: video,
    // audio, container or fast start.
    const Case cases[] = {
        {"playable as is", streams("h264", "aac"), ".mp4", false, true, true, {}, true},
        {"index after the media", streams("h264", "aac"), ".mp4", false, false, true, {remux_faststart}, true},
        {"m4v is MP4, any case", streams("h264", "aac"), ".M4V", false, true, true, {}, true},
        {"mkv with H.264/AAC", streams("h264", "aac"), ".mkv", false, true, false, {recode_container}, false},
        {"HEVC class video", streams("hevc", "aac"), ".mp4", false, true, true, {}, true},
        {"HEVC background", streams("hevc", "aac"), ".mp4", true, true, false, {recode_video}, true},
        {"HEVC background, index last", streams("hevc", "aac"), ".mp4", true, false, false,
         {recode_video, remux_faststart}, true},
        {"VP9 class video in MP4", streams("vp9", "aac"), ".mp4", false, true, true, {}, true},
        {"mov with VP9/AC-3 background", streams("vp9", "ac3"), ".mov", true, true, false,
         {recode_video, recode_audio, recode_container}, false},
        {"mov with VP9/AC-3 class video", streams("vp9", "ac3"), ".mov", false, true, false,
         {recode_audio, recode_container}, false},
        {"webm background", streams("vp9", "opus"), ".webm", true, true, false,
         {recode_video, recode_audio, recode_container}, false},
        {"MPEG-4 part 2 in avi", streams("mpeg4", "mp3"), ".avi", false, true, false,
         {recode_video, recode_audio, recode_container}, false},
        {"no audio", streams("h264", std::nullopt), ".mp4", true, true, true, {}, true},
        {"no video: fast start never examined", streams(std::nullopt, "aac"), ".mp4", false, false, true, {}, false},
        {"no video, audio to convert", streams(std::nullopt, "mp3"), ".mp4", false, false, false, {recode_audio}, false},
        {"no extension", streams("h264", "aac"), "", false, true, false, {recode_container}, false},
        {"codec names are exact", streams("H264", "AAC"), ".mp4", false, true, false,
         {recode_video, recode_audio}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        // The callback records that it was called, which the verdict alone could not show: an
        // index already in front and a question never asked both leave the actions empty.
        const auto verdict = zm::decide_compatibility(c.metadata, c.extension, c.strict, [&] {
            asked = true;
            return c.faststart;
        });
        EXPECT_EQ(verdict.is_compatible, c.compatible);
        EXPECT_EQ(verdict.actions, c.actions);
        // Compatible and needing normalization are not opposites. A file whose index is last plays
        // as it is, so it is compatible, yet it still gets remux_faststart.
        EXPECT_EQ(verdict.needs_normalization, !c.actions.empty());
        EXPECT_EQ(verdict.error, std::nullopt);
        EXPECT_EQ(asked, c.faststart_asked);
    }
}

TEST(CompatibilityDecision, DrmIsAVerdictWithTheMessageAndNoActions) {
    // Without the DRM flag, these streams in a strict .mkv would get three actions. The flag
    // overrides them all, since converting a protected file is no use.
    auto metadata = streams("vp9", "ac3");
    metadata.is_drm = true;
    const auto verdict = zm::decide_compatibility(metadata, ".mkv", true, [] { return false; });
    EXPECT_EQ(to_json(verdict).dump(),
              R"({"is_compatible":false,"needs_normalization":false,"actions":[],)"
              R"("error":"Le fichier vidéo est protégé par DRM (FairPlay, etc.) et ne peut pas être lu."})");
}

// The exact text is compared, so key order, action names and the null error are all part of what
// is checked.
TEST(CompatibilityDecision, JsonListsActionNamesInOrder) {
    const auto verdict = zm::decide_compatibility(streams("hevc", "ac3"), ".mp4", true, [] { return false; });
    EXPECT_EQ(to_json(verdict).dump(),
              R"({"is_compatible":false,"needs_normalization":true,)"
              R"("actions":["recode_video","recode_audio","remux_faststart"],"error":null})");
}

TEST(CompatibilityOfClips, RealFilesInBothModes) {
    struct Case {
        MediaClip clip;
        bool strict;
        bool compatible;
        std::vector<NormalizationAction> actions;
    };
    const Case cases[] = {
        {MediaClip::h264_aac_mp4_faststart, true, true, {}},
        {MediaClip::h264_aac_mp4_moov_at_end, false, true, {remux_faststart}},
        {MediaClip::h264_aac_mkv, false, false, {recode_container}},
        {MediaClip::vp9_ac3_mov, true, false, {recode_video, recode_audio, recode_container}},
        {MediaClip::vp9_opus_webm, true, false, {recode_video, recode_audio, recode_container}},
        {MediaClip::h264_no_audio_mp4, false, true, {}},
        {MediaClip::aac_no_video_mp4, false, true, {}},  // its index is last, but there is no video
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(zorvel::test::clip_name(c.clip)));
        const auto path = zorvel::test::media_clip(c.clip);
        // Only the metadata, the path and the flag are passed, so the extension and the place of
        // the index have to come from the path itself.
        const auto verdict = zm::check_compatibility(zm::extract_metadata(path), path, c.strict);
        EXPECT_EQ(verdict.is_compatible, c.compatible);
        EXPECT_EQ(verdict.actions, c.actions);
    }
}

TEST(CompatibilityOfClips, HevcClassVideoAndBackground) {
    // These clips are optional because not every ffmpeg build has an HEVC encoder. The skip leaves
    // the test at once, so both values are present when they are dereferenced below.
    const auto faststart = zorvel::test::optional_media_clip(MediaClip::hevc_aac_mp4_faststart);
    const auto moov_at_end = zorvel::test::optional_media_clip(MediaClip::hevc_aac_mp4_moov_at_end);
    if (!faststart || !moov_at_end) {
        GTEST_SKIP() << "this ffmpeg cannot encode HEVC";
    }
    const auto check = [](const std::filesystem::path& path, bool strict) {
        return zm::check_compatibility(zm::extract_metadata(path), path, strict).actions;
    };
    EXPECT_EQ(check(*faststart, false), std::vector<NormalizationAction>{});
    EXPECT_EQ(check(*faststart, true), std::vector<NormalizationAction>{recode_video});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(check(*moov_at_end, true), (std::vector<NormalizationAction>{recode_video, remux_faststart}));
}

TEST(CompatibilityOfClips, EncryptedClipIsRefusedAsDrm) {
    const auto path = zorvel::test::media_clip(MediaClip::cenc_encrypted_mp4);
    // The flag is left at its default here. Encryption must be recognised by the probe from the
    // file itself, as nothing in the test sets is_drm.
    const auto verdict = zm::check_compatibility(zm::extract_metadata(path), path);
    EXPECT_FALSE(verdict.is_compatible);
    EXPECT_TRUE(verdict.actions.empty());
    EXPECT_TRUE(verdict.error.has_value());
}
