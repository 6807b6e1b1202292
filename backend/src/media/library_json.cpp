/*
 * Turns library rows into JSON objects whose members keep the order written here, because
 * ordered_json preserves insertion order. Optional columns pass through or_null, so an absent
 * value appears as null and a record has the same members whatever the row holds.
 */
#include "media/library_json.hpp"

#include "core/streaming/media_stream.hpp"
#include "media/file_names.hpp"

namespace zorvel::media {

using json = nlohmann::ordered_json;

json video_json(const store::Video& v) {
    return {{"id", v.id},
            {"file_path", v.file_path},
            {"title", v.title},
            {"program", or_null(v.program)},
            {"release", or_null(v.release)},
            {"duration_seconds", or_null(v.duration_seconds)},
            {"width", or_null(v.width)},
            {"height", or_null(v.height)},
            {"codec", or_null(v.codec)},
            {"thumbnail_path", or_null(v.thumbnail_path)},
            {"source", v.source}};
}

json playlist_video_json(const store::Video& v) {
    return {{"id", v.id},
            {"title", v.title},
            {"program", or_null(v.program)},
            {"release", or_null(v.release)},
            {"duration_seconds", or_null(v.duration_seconds)},
            {"thumbnail_path", or_null(v.thumbnail_path)}};
}

// `is_image` is worked out from file_path at each call rather than read from the row, so it
// follows the path when that changes.
json background_json(const store::Background& b) {
    return {{"id", b.id},
            {"file_path", b.file_path},
            {"title", b.title},
            {"duration_seconds", or_null(b.duration_seconds)},
            {"thumbnail_path", or_null(b.thumbnail_path)},
            {"is_image", core::is_image_background(b.file_path)}};
}

}  // namespace zorvel::media
