/*
 * Manages radio playlists, their ordered items and the flag that marks one playlist as the
 * default. New playlists start without the flag, and `make_default_radio_playlist` is what sets
 * it, clearing it elsewhere in the same statement. Items carry a position that is either given by
 * the caller or worked out when appending, and reading sorts by it. Deleting a playlist removes
 * its items before the playlist row.
 */
#include "core/store/radio_playlist_store.hpp"

#include "core/db/time_text.hpp"

namespace zorvel::store {

namespace {

// Looks columns up by name, so it must be given a full `radio_playlists` row.
RadioPlaylist playlist_from(const db::Row& row) {
    return {row.get_int("id"), row.get_text("name"), row.get_bool("is_default"), row.get_opt_text("cover_path"),
            row.get_text("created_at")};
}

}  // namespace

std::optional<RadioPlaylist> find_radio_playlist(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_playlists WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return playlist_from(*row);
}

std::vector<RadioPlaylist> list_radio_playlists(db::Session& session) {
    std::vector<RadioPlaylist> playlists;
    // The flag is 0 or 1, so descending order puts the default first; the others follow by name,
    // with the id settling equal names.
    for (const auto& row : session.query("SELECT * FROM radio_playlists ORDER BY is_default DESC, name, id"))
        playlists.push_back(playlist_from(row));
    return playlists;
}

// Empty when no playlist carries the flag, which is an allowed state.
std::optional<RadioPlaylist> default_radio_playlist(db::Session& session) {
    auto row = session.query_one("SELECT * FROM radio_playlists WHERE is_default = 1 ORDER BY id LIMIT 1");
    if (!row) return std::nullopt;
    return playlist_from(*row);
}

std::vector<RadioPlaylistItem> radio_playlist_items(db::Session& session, std::int64_t playlist_id) {
    std::vector<RadioPlaylistItem> items;
    // The inner join drops the items whose track is gone; the item id keeps equal positions in insertion order.
    for (const auto& row : session.query(std::string("SELECT i.id AS item_id, i.position, ") + RADIO_TRACK_INFO_COLUMNS +
                                             " FROM radio_playlist_items i JOIN radio_tracks t ON t.id = i.radio_track_id "
                                             "WHERE i.playlist_id = ? ORDER BY i.position, i.id",
                                         {playlist_id})) {
        items.push_back({row.get_int("item_id"), row.get_int("position"), radio_track_info_from_row(row)});
    }
    return items;
}

// The result is used without a check because an aggregate with no GROUP BY returns exactly one
// row, even for an unknown playlist, where it is 0. Items are counted without joining the tracks,
// so the number can be higher than the length of `radio_playlist_items`.
std::int64_t radio_playlist_item_count(db::Session& session, std::int64_t playlist_id) {
    return session.query_one("SELECT COUNT(*) AS n FROM radio_playlist_items WHERE playlist_id = ?", {playlist_id})
        ->get_int("n");
}

// Rows without a cover are filtered out in the query, so the plain `get_text` never meets a NULL.
std::vector<std::string> radio_playlist_cover_paths(db::Session& session) {
    std::vector<std::string> paths;
    for (const auto& row : session.query("SELECT cover_path FROM radio_playlists WHERE cover_path IS NOT NULL"))
        paths.push_back(row.get_text("cover_path"));
    return paths;
}

std::int64_t insert_radio_playlist(db::Session& session, const std::string& name) {
    return session
        .execute("INSERT INTO radio_playlists (name, is_default, created_at) VALUES (?, 0, ?)", {name, db::utc_now_text()})
        .last_insert_id;
}

void rename_radio_playlist(db::Session& session, std::int64_t id, const std::string& name) {
    session.execute("UPDATE radio_playlists SET name = ? WHERE id = ?", {name, id});
}

void clear_radio_playlist_items(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM radio_playlist_items WHERE playlist_id = ?", {id});
}

void insert_radio_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t track_id,
                                std::int64_t position) {
    session.execute("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (?, ?, ?)",
                    {playlist_id, track_id, position});
}

void append_radio_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t track_id) {
    // Takes one more than the highest position, not the item count: positions 0, 1 and 4 give 5,
    // so gaps left by removed tracks cause no clash. For an empty playlist `MAX` is NULL, NULL
    // plus 1 stays NULL, and `COALESCE` turns it into 0.
    const auto next = session.query_one(
        "SELECT COALESCE(MAX(position) + 1, 0) AS next FROM radio_playlist_items WHERE playlist_id = ?", {playlist_id});
    insert_radio_playlist_item(session, playlist_id, track_id, next->get_int("next"));
}

// The update touches the current default and the chosen row, and `(id = ?)` gives 1 for the chosen
// one and 0 for the other. If 3 is the default and 7 is chosen, 3 becomes 0 and 7 becomes 1. An id
// that does not exist still clears the old default, leaving none.
void make_default_radio_playlist(db::Session& session, std::int64_t id) {
    // One statement keeps the invariant: at most one default, whatever ran before.
    session.execute("UPDATE radio_playlists SET is_default = (id = ?) WHERE is_default = 1 OR id = ?", {id, id});
}

// Affects this playlist alone and appoints no successor, so clearing the current default leaves
// none.
void unset_default_radio_playlist(db::Session& session, std::int64_t id) {
    session.execute("UPDATE radio_playlists SET is_default = 0 WHERE id = ?", {id});
}

// If the deleted playlist was the default, no other one takes its place.
void delete_radio_playlist(db::Session& session, std::int64_t id) {
    clear_radio_playlist_items(session, id);
    session.execute("DELETE FROM radio_playlists WHERE id = ?", {id});
}

// Removes every occurrence of the track in every playlist and leaves the other positions
// unchanged.
void remove_track_from_radio_playlists(db::Session& session, std::int64_t track_id) {
    session.execute("DELETE FROM radio_playlist_items WHERE radio_track_id = ?", {track_id});
}

}  // namespace zorvel::store
