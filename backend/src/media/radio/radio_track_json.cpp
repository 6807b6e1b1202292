#include "media/radio/radio_track_json.hpp"

#include <algorithm>

namespace zorvel::media {

using json = nlohmann::ordered_json;

void write_radio_track(http::JsonTextWriter& out, const db::Row& row, std::vector<std::string> tags) {
    std::sort(tags.begin(), tags.end());
    out.begin_object();
    out.key("id").number(row.get_int("id"));
    out.key("title").string(row.get_text("title"));
    out.key("artist").string_or_null(row.get_opt_text("artist"));
    out.key("album").string_or_null(row.get_opt_text("album"));
    out.key("album_artist").string_or_null(row.get_opt_text("album_artist"));
    out.key("track_number").number_or_null(row.get_opt_int("track_number"));
    out.key("disc_number").number_or_null(row.get_opt_int("disc_number"));
    out.key("year").number_or_null(row.get_opt_int("year"));
    out.key("genre").string_or_null(row.get_opt_text("genre"));
    out.key("duration_seconds").number_or_null(row.get_opt_double("duration_seconds"));
    out.key("has_cover").boolean(!row.is_null("cover_path"));
    out.key("tags").begin_array();
    for (const auto& tag : tags) out.string(tag);
    out.end_array();
    out.end_object();
}

std::optional<json> find_radio_track_json(db::Session& session, std::int64_t id) {
    const auto row = session.query_one(std::string("SELECT ") + kRadioTrackColumns + " FROM radio_tracks t WHERE t.id = ?", {id});
    if (!row) return std::nullopt;
    std::vector<std::string> tags;
    for (const auto& t : session.query("SELECT g.name FROM radio_track_tags tt JOIN radio_tags g ON g.id = tt.tag_id "
                                       "WHERE tt.radio_track_id = ?",
                                       {id}))
        tags.push_back(t.get_text("name"));
    // One writer of the members for the listing and the single answers; a single track is small
    // enough to read back as a document for the routes that answer documents.
    http::JsonTextWriter out;
    write_radio_track(out, *row, std::move(tags));
    return json::parse(out.text());
}

}  // namespace zorvel::media
