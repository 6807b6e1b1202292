#include "media/library_json.hpp"

#include "core/streaming/media_stream.hpp"
#include "media/file_names.hpp"

namespace zorvel::media {

using json = nlohmann::ordered_json;

json video_json(const db::Row& row) {
    return {{"id", row.get_int("id")},
            {"file_path", row.get_text("file_path")},
            {"title", row.get_text("title")},
            {"program", or_null(row.get_opt_text("program"))},
            {"release", or_null(row.get_opt_text("release"))},
            {"duration_seconds", or_null(row.get_opt_double("duration_seconds"))},
            {"width", or_null(row.get_opt_int("width"))},
            {"height", or_null(row.get_opt_int("height"))},
            {"codec", or_null(row.get_opt_text("codec"))},
            {"thumbnail_path", or_null(row.get_opt_text("thumbnail_path"))},
            {"source", row.get_text("source")}};
}

json playlist_video_json(const db::Row& row) {
    return {{"id", row.get_int("id")},
            {"title", row.get_text("title")},
            {"program", or_null(row.get_opt_text("program"))},
            {"release", or_null(row.get_opt_text("release"))},
            {"duration_seconds", or_null(row.get_opt_double("duration_seconds"))},
            {"thumbnail_path", or_null(row.get_opt_text("thumbnail_path"))}};
}

json background_json(const db::Row& row) {
    const auto file_path = row.get_text("file_path");
    return {{"id", row.get_int("id")},
            {"file_path", file_path},
            {"title", row.get_text("title")},
            {"duration_seconds", or_null(row.get_opt_double("duration_seconds"))},
            {"thumbnail_path", or_null(row.get_opt_text("thumbnail_path"))},
            {"is_image", core::is_image_background(file_path)}};
}

}  // namespace zorvel::media
