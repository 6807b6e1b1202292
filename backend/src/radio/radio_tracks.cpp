#include "radio/radio_tracks.hpp"

#include "core/playback/json_values.hpp"

#include <string>

namespace zorvel::radio {

using nlohmann::ordered_json;

ordered_json radio_track_dict(const db::Row& row) {
    const auto id = row.get_int("id");
    const auto cover_path = row.get_opt_text("cover_path");
    ordered_json entry = ordered_json::object();
    entry["id"] = id;
    entry["title"] = row.get_text("title");
    entry["artist"] = core::or_null(row.get_opt_text("artist"));
    entry["album"] = core::or_null(row.get_opt_text("album"));
    entry["duration_seconds"] = core::or_null(row.get_opt_double("duration_seconds"));
    // An empty path names no file: no cover to serve.
    entry["cover_url"] = cover_path && !cover_path->empty()
                             ? ordered_json("/radio/tracks/" + std::to_string(id) + "/cover")
                             : ordered_json(nullptr);
    return entry;
}

namespace {
std::vector<ordered_json> entries_of(const std::vector<db::Row>& rows) {
    std::vector<ordered_json> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(radio_track_dict(row));
    return entries;
}
}  // namespace

std::vector<ordered_json> playlist_track_entries(db::Session& session, std::int64_t playlist_id) {
    // The inner join drops the items whose track is gone; the item id keeps equal positions in insertion order.
    return entries_of(session.query(std::string("SELECT ") + RADIO_TRACK_COLUMNS +
                                        " FROM radio_playlist_items i JOIN radio_tracks t ON t.id = i.radio_track_id"
                                        " WHERE i.playlist_id = ? ORDER BY i.position, i.id",
                                    {playlist_id}));
}

std::vector<ordered_json> library_track_entries(db::Session& session) {
    return entries_of(session.query(std::string("SELECT ") + RADIO_TRACK_COLUMNS + " FROM radio_tracks t ORDER BY t.id"));
}

std::optional<ordered_json> find_track_entry(db::Session& session, std::int64_t track_id) {
    const auto row =
        session.query_one(std::string("SELECT ") + RADIO_TRACK_COLUMNS + " FROM radio_tracks t WHERE t.id = ?", {track_id});
    if (!row) return std::nullopt;
    return radio_track_dict(*row);
}

}  // namespace zorvel::radio
