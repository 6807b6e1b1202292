#include "radio/radio_tracks.hpp"

#include <string>

namespace zorvel::radio {

RadioTrackEntry radio_track_entry(const db::Row& row) {
    const auto id = row.get_int("id");
    const auto cover_path = row.get_opt_text("cover_path");
    return {.id = id,
            .title = row.get_text("title"),
            .artist = row.get_opt_text("artist"),
            .album = row.get_opt_text("album"),
            .duration_seconds = row.get_opt_double("duration_seconds"),
            // An empty path names no file: no cover to serve.
            .cover_url = cover_path && !cover_path->empty()
                             ? std::optional("/radio/tracks/" + std::to_string(id) + "/cover")
                             : std::nullopt};
}

std::vector<RadioTrackEntry> radio_track_entries(const std::vector<db::Row>& rows) {
    std::vector<RadioTrackEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(radio_track_entry(row));
    return entries;
}

std::vector<RadioTrackEntry> playlist_track_entries(db::Session& session, std::int64_t playlist_id) {
    // The inner join drops the items whose track is gone; the item id keeps equal positions in insertion order.
    return radio_track_entries(session.query(std::string("SELECT ") + RADIO_TRACK_COLUMNS +
                                                 " FROM radio_playlist_items i JOIN radio_tracks t ON t.id = "
                                                 "i.radio_track_id WHERE i.playlist_id = ? ORDER BY i.position, i.id",
                                             {playlist_id}));
}

std::vector<RadioTrackEntry> library_track_entries(db::Session& session) {
    return radio_track_entries(
        session.query(std::string("SELECT ") + RADIO_TRACK_COLUMNS + " FROM radio_tracks t ORDER BY t.id"));
}

std::optional<RadioTrackEntry> find_track_entry(db::Session& session, std::int64_t track_id) {
    const auto row =
        session.query_one(std::string("SELECT ") + RADIO_TRACK_COLUMNS + " FROM radio_tracks t WHERE t.id = ?", {track_id});
    if (!row) return std::nullopt;
    return radio_track_entry(*row);
}

}  // namespace zorvel::radio
