/*
 * Compares a probed file's codecs and extension with the accepted ones and lists the conversions
 * it needs. check_compatibility passes decide_compatibility a callback that reads the file's
 * boxes, so the decision itself touches the disk only through that callback. to_json then writes
 * the verdict with its actions by name.
 */
#include "media/compatibility.hpp"

#include "media/media_messages.hpp"
#include "media/mp4_boxes.hpp"

#include <algorithm>
#include <cctype>

namespace zorvel::media {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, const std::string& codec) {
    return std::find(set.begin(), set.end(), codec) != set.end();
}

}  // namespace

std::string_view action_name(NormalizationAction action) {
    switch (action) {
        case NormalizationAction::recode_video: return "recode_video";
        case NormalizationAction::recode_audio: return "recode_audio";
        case NormalizationAction::recode_container: return "recode_container";
        case NormalizationAction::remux_faststart: return "remux_faststart";
    }
    // Reached only by a value outside the enum, since the switch covers each enumerator.
    return "unknown";
}

CompatibilityVerdict decide_compatibility(const VideoMetadata& metadata, std::string_view extension,
                                          bool strict_video_codec, const std::function<bool()>& is_faststart) {
    CompatibilityVerdict verdict;
    // DRM ends the decision at once: both flags stay false and no action is listed, so only the
    // error tells this verdict apart from one where there is nothing to convert.
    if (metadata.is_drm) {
        verdict.error = messages::drm_protected();
        return verdict;
    }
    // The extension alone names the container: the stream is always served as video/mp4.
    const std::string ext = lower(extension);
    const bool mp4_container = ext == ".mp4" || ext == ".m4v";
    // An absent stream counts as acceptable, so a silent video is not sent to an audio conversion.
    const bool audio_ok = !metadata.audio_codec || *metadata.audio_codec == "aac";
    const bool video_ok = !metadata.codec || (strict_video_codec ? contains(COMPATIBLE_VIDEO_CODECS, *metadata.codec)
                                                                 : contains(COMPATIBLE_COURSE_VIDEO_CODECS, *metadata.codec));
    using enum NormalizationAction;
    if (!video_ok) {
        verdict.actions.push_back(recode_video);
    }
    if (!audio_ok) {
        verdict.actions.push_back(recode_audio);
    }
    // The container is handled last, and its two actions exclude each other. An .mkv with vp9 and
    // opus, not strict, gives recode_audio then recode_container.
    if (!mp4_container) {
        // The codec test comes first so that a file without a video stream never triggers the box
        // reading.
        verdict.actions.push_back(recode_container);
    } else if (metadata.codec && !is_faststart()) {
        verdict.actions.push_back(remux_faststart);
    }
    // Fast start is left out on purpose: an h264/aac .mp4 lacking it is compatible and still needs
    // normalization.
    verdict.is_compatible = mp4_container && audio_ok && video_ok;
    verdict.needs_normalization = !verdict.actions.empty();
    return verdict;
}

CompatibilityVerdict check_compatibility(const VideoMetadata& metadata, const std::filesystem::path& file_path,
                                         bool strict_video_codec) {
    return decide_compatibility(metadata, file_path.extension().string(), strict_video_codec,
                                [&] { return is_faststart_mp4(file_path); });
}

nlohmann::ordered_json to_json(const CompatibilityVerdict& verdict) {
    nlohmann::ordered_json actions = nlohmann::ordered_json::array();
    for (const auto action : verdict.actions) {
        actions.push_back(action_name(action));
    }
    return {
        {"is_compatible", verdict.is_compatible},
        {"needs_normalization", verdict.needs_normalization},
        {"actions", std::move(actions)},
        {"error", verdict.error ? nlohmann::ordered_json(*verdict.error) : nlohmann::ordered_json(nullptr)},
    };
}

}  // namespace zorvel::media
