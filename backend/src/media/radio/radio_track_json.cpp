#include "media/radio/radio_track_json.hpp"

#include <algorithm>

namespace zorvel::media {

using json = nlohmann::ordered_json;

namespace {

json opt_text(const db::Row& row, const char* column) {
    const auto v = row.get_opt_text(column);
    return v ? json(*v) : json(nullptr);
}
json opt_int(const db::Row& row, const char* column) {
    const auto v = row.get_opt_int(column);
    return v ? json(*v) : json(nullptr);
}

}  // namespace

json radio_track_json(const db::Row& row, std::vector<std::string> tags) {
    std::sort(tags.begin(), tags.end());
    const auto duration = row.get_opt_double("duration_seconds");
    return json{{"id", row.get_int("id")},
                {"title", row.get_text("title")},
                {"artist", opt_text(row, "artist")},
                {"album", opt_text(row, "album")},
                {"album_artist", opt_text(row, "album_artist")},
                {"track_number", opt_int(row, "track_number")},
                {"disc_number", opt_int(row, "disc_number")},
                {"year", opt_int(row, "year")},
                {"genre", opt_text(row, "genre")},
                {"duration_seconds", duration ? json(*duration) : json(nullptr)},
                {"has_cover", !row.is_null("cover_path")},
                {"tags", std::move(tags)}};
}

std::optional<json> find_radio_track_json(db::Session& session, std::int64_t id) {
    const auto row = session.query_one("SELECT * FROM radio_tracks WHERE id = ?", {id});
    if (!row) return std::nullopt;
    std::vector<std::string> tags;
    for (const auto& t : session.query("SELECT g.name FROM radio_track_tags tt JOIN radio_tags g ON g.id = tt.tag_id "
                                       "WHERE tt.radio_track_id = ?",
                                       {id}))
        tags.push_back(t.get_text("name"));
    return radio_track_json(*row, std::move(tags));
}

}  // namespace zorvel::media
