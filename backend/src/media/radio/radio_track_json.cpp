#include "media/radio/radio_track_json.hpp"

#include <algorithm>

namespace zorvel::media {

using json = nlohmann::ordered_json;

void write_radio_track(http::JsonTextWriter& out, const store::RadioTrackInfo& t, std::vector<std::string> tags) {
    std::sort(tags.begin(), tags.end());
    out.begin_object();
    out.key("id").number(t.id);
    out.key("title").string(t.title);
    out.key("artist").string_or_null(t.artist);
    out.key("album").string_or_null(t.album);
    out.key("album_artist").string_or_null(t.album_artist);
    out.key("track_number").number_or_null(t.track_number);
    out.key("disc_number").number_or_null(t.disc_number);
    out.key("year").number_or_null(t.year);
    out.key("genre").string_or_null(t.genre);
    out.key("duration_seconds").number_or_null(t.duration_seconds);
    out.key("has_cover").boolean(t.has_cover());
    out.key("tags").begin_array();
    for (const auto& tag : tags) out.string(tag);
    out.end_array();
    out.end_object();
}

std::optional<json> find_radio_track_json(db::Session& session, std::int64_t id) {
    const auto track = store::find_radio_track_info(session, id);
    if (!track) return std::nullopt;
    auto tags = store::radio_track_tag_names(session, id);
    // One writer of the members for the listing and the single answers; a single track is small
    // enough to read back as a document for the routes that answer documents.
    http::JsonTextWriter out;
    write_radio_track(out, *track, std::move(tags));
    return json::parse(out.text());
}

}  // namespace zorvel::media
