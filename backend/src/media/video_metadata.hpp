#pragma once
//! The video metadata record: what the rest of the service needs to know of a probed file.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zorvel::media {

struct VideoMetadata {
    std::optional<double> duration_seconds;  // container duration, else the first video stream's
    std::optional<int> width;                // of the first video stream
    std::optional<int> height;
    std::optional<std::string> codec;        // codec_name of the first video stream
    std::optional<std::string> audio_codec;  // codec_name of the first audio stream
    bool is_drm = false;                     // the file carries encrypted streams
    /// A video stream that is a picture of its own, not the cover art an audio file carries.
    bool has_picture = false;

    bool operator==(const VideoMetadata&) const = default;
};

/// Reduces an ffprobe document (format and streams) to the record. DRM here comes only from
/// what ffprobe reports; extract_metadata adds what the file's own boxes say.
VideoMetadata reduce_probe(const nlohmann::json& probe);

/// The record as JSON, members in the record's order, absent values as null.
nlohmann::ordered_json to_json(const VideoMetadata& metadata);

}  // namespace zorvel::media
