#include "media/video_metadata.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace zorvel::media {
namespace {

using json = nlohmann::json;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// ffprobe writes durations as decimal text ("12.345000", or "N/A" when it has none).
std::optional<double> parse_seconds(const json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string_view text = value.get_ref<const std::string&>();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<std::string> text_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<int> int_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<int>();
}

const json* first_stream_of_type(const json& streams, std::string_view type) {
    for (const auto& stream : streams) {
        if (stream.is_object() && text_member(stream, "codec_type") == type) {
            return &stream;
        }
    }
    return nullptr;
}

// An MP3's or M4A's cover is a one-frame "video" stream marked as attached.
bool is_attached_picture(const json& stream) {
    const auto disposition = stream.find("disposition");
    if (disposition == stream.end() || !disposition->is_object()) return false;
    const auto attached = disposition->find("attached_pic");
    return attached != disposition->end() && attached->is_number_integer() && attached->get<int>() == 1;
}

bool names_encrypted_entry(const json& stream) {
    for (const char* key : {"codec_name", "codec_tag_string"}) {
        const auto name = text_member(stream, key);
        if (name && (lower(*name) == "encv" || lower(*name) == "enca")) {
            return true;
        }
    }
    return false;
}

bool has_encryption_tag(const json& stream) {
    const auto tags = stream.find("tags");
    if (tags == stream.end() || !tags->is_object()) {
        return false;
    }
    for (const auto& [key, value] : tags->items()) {
        const std::string name = lower(key);
        if (name.find("encryption") != std::string::npos || name.find("drm") != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool probe_reports_drm(const json& streams) {
    const auto objects = [&](auto predicate) {
        return std::any_of(streams.begin(), streams.end(),
                           [&](const json& s) { return s.is_object() && predicate(s); });
    };
    // The sample-entry names are the sure sign; the tag names are the weaker one, tried after.
    return objects(names_encrypted_entry) || objects(has_encryption_tag);
}

}  // namespace

VideoMetadata reduce_probe(const nlohmann::json& probe) {
    static const json empty_list = json::array();
    static const json empty_map = json::object();
    const json& streams = probe.is_object() && probe.contains("streams") && probe["streams"].is_array()
                              ? probe["streams"] : empty_list;
    const json& format = probe.is_object() && probe.contains("format") && probe["format"].is_object()
                             ? probe["format"] : empty_map;

    VideoMetadata metadata;
    if (const auto it = format.find("duration"); it != format.end()) {
        metadata.duration_seconds = parse_seconds(*it);
    }
    if (const json* video = first_stream_of_type(streams, "video")) {
        metadata.width = int_member(*video, "width");
        metadata.height = int_member(*video, "height");
        metadata.codec = text_member(*video, "codec_name");
        if (!metadata.duration_seconds) {
            if (const auto it = video->find("duration"); it != video->end()) {
                metadata.duration_seconds = parse_seconds(*it);
            }
        }
    }
    if (const json* audio = first_stream_of_type(streams, "audio")) {
        metadata.audio_codec = text_member(*audio, "codec_name");
    }
    metadata.is_drm = probe_reports_drm(streams);
    metadata.has_picture = std::any_of(streams.begin(), streams.end(), [](const json& s) {
        return s.is_object() && text_member(s, "codec_type") == "video" && !is_attached_picture(s);
    });
    return metadata;
}

nlohmann::ordered_json to_json(const VideoMetadata& metadata) {
    const auto optional = [](const auto& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    return {
        {"duration_seconds", optional(metadata.duration_seconds)},
        {"width", optional(metadata.width)},
        {"height", optional(metadata.height)},
        {"codec", optional(metadata.codec)},
        {"audio_codec", optional(metadata.audio_codec)},
        {"is_drm", metadata.is_drm},
    };
}

}  // namespace zorvel::media
