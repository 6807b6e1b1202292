#pragma once
//! Probe results made by hand for the decisions that read them.

#include "media/video_metadata.hpp"

#include <optional>
#include <string>

namespace zorvel::test {

/// Metadata naming only the video and audio codecs (none: no such stream).
inline media::VideoMetadata streams(std::optional<std::string> video, std::optional<std::string> audio) {
    media::VideoMetadata metadata;
    metadata.codec = std::move(video);
    metadata.audio_codec = std::move(audio);
    return metadata;
}

}  // namespace zorvel::test
