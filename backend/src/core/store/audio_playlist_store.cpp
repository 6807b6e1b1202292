/*
 * Reads and writes the items of audio playlists over the caller's session. An item row holds ids
 * only, so reading joins the track, its course and the optional background into one result. The
 * track part of that join shares its column list and row reader with the course store.
 */
#include "core/store/audio_playlist_store.hpp"

namespace zorvel::store {

void insert_audio_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t track_id,
                                std::int64_t position, std::optional<std::int64_t> background_id) {
    session.execute("INSERT INTO audio_playlist_items (playlist_id, audio_track_id, position, background_id) "
                    "VALUES (?, ?, ?, ?)",
                    {playlist_id, track_id, position, db::nullable(background_id)});
}

std::vector<AudioPlaylistItem> audio_playlist_items(db::Session& session, std::int64_t playlist_id) {
    std::vector<AudioPlaylistItem> items;
    // The item id needs its own alias because the shared track columns already yield `id`.
    // Background fields come from `b`, not from `i.background_id`, so a reference to a deleted
    // background reads as null in all three.
    for (const auto& row : session.query(
             std::string("SELECT i.id AS item_id, i.position, b.id AS background_id, b.title AS background_title, "
                         "b.file_path AS background_path, ") +
                 TRACK_WITH_COURSE_COLUMNS +
                 " FROM audio_playlist_items i JOIN audio_tracks t ON t.id = i.audio_track_id "
                 "JOIN audio_courses c ON c.id = t.audio_course_id LEFT JOIN backgrounds b ON b.id = i.background_id "
                 "WHERE i.playlist_id = ? ORDER BY i.position, i.id",
             {playlist_id})) {
        items.push_back({row.get_int("item_id"), row.get_int("position"), track_with_course_from_row(row),
                         row.get_opt_int("background_id"), row.get_opt_text("background_title"),
                         row.get_opt_text("background_path")});
    }
    return items;
}

// Items are found through `audio_tracks`, so this must run while the course's tracks still exist.
void remove_course_from_audio_playlists(db::Session& session, std::int64_t course_id) {
    session.execute("DELETE FROM audio_playlist_items WHERE audio_track_id IN "
                    "(SELECT id FROM audio_tracks WHERE audio_course_id = ?)",
                    {course_id});
}

}  // namespace zorvel::store
