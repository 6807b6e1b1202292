/*
 * Runs the same statements for video and audio playlists by filling in table and column names
 * chosen from `PlaylistTable`, while values are still bound as parameters. The functions that take
 * no `PlaylistTable` work on video items only, joining them to their videos. Deleting a playlist
 * clears its items first, and duplicating one creates the new playlist first, since the copied
 * items need its id.
 */
#include "core/store/playlist_store.hpp"

#include "core/db/time_text.hpp"

#include <fmt/format.h>

namespace zorvel::store {

namespace {

// Every table and column name put into the statements below comes from this fixed list.
struct Tables {
    const char* playlists;
    const char* items;
    // Leaves out `id` and `playlist_id`, which must differ in the copy. A new item column has to
    // be added here or duplicates will lose it.
    const char* copied_columns;  // what a duplicate copies of each item
    /// A join from the items (aliased `i`) to the rows that give their durations (aliased `d`).
    const char* duration_join;
};

// Both sets are static, so the returned reference stays valid for the whole run.
const Tables& tables(PlaylistTable table) {
    static const Tables video{"playlists", "playlist_items", "video_id, position",
                              "LEFT JOIN videos d ON d.id = i.video_id"};
    static const Tables audio{"audio_playlists", "audio_playlist_items", "audio_track_id, position, background_id",
                              "LEFT JOIN audio_tracks d ON d.id = i.audio_track_id"};
    return table == PlaylistTable::video ? video : audio;
}

}  // namespace

std::optional<Playlist> find_playlist(db::Session& session, PlaylistTable table, std::int64_t id) {
    auto row = session.query_one(fmt::format("SELECT id, name, created_at FROM {} WHERE id = ?", tables(table).playlists),
                                 {id});
    if (!row) return std::nullopt;
    return Playlist{row->get_int("id"), row->get_text("name"), row->get_text("created_at")};
}

std::vector<PlaylistSummary> list_playlists(db::Session& session, PlaylistTable table) {
    const auto& t = tables(table);
    std::vector<PlaylistSummary> playlists;
    // Left joins keep a playlist with no items, and `COUNT(i.id)` then gives 0 because it skips
    // the NULL id. `TOTAL` gives 0.0 where `SUM` would give NULL. With three items, one of 60
    // seconds, one of unknown length and one whose record is gone, the count is 3 and the total
    // 60.
    for (const auto& row : session.query(fmt::format(
             "SELECT p.id, p.name, p.created_at, COUNT(i.id) AS item_count, "
             "TOTAL(d.duration_seconds) AS total_duration_seconds FROM {} p "
             "LEFT JOIN {} i ON i.playlist_id = p.id {} GROUP BY p.id ORDER BY p.name, p.id",
             t.playlists, t.items, t.duration_join))) {
        playlists.push_back({row.get_int("id"), row.get_text("name"), row.get_text("created_at"),
                             row.get_int("item_count"), row.get_double("total_duration_seconds")});
    }
    return playlists;
}

std::int64_t insert_playlist(db::Session& session, PlaylistTable table, const std::string& name) {
    return session
        .execute(fmt::format("INSERT INTO {} (name, created_at) VALUES (?, ?)", tables(table).playlists),
                 {name, db::utc_now_text()})
        .last_insert_id;
}

void rename_playlist(db::Session& session, PlaylistTable table, std::int64_t id, const std::string& name) {
    session.execute(fmt::format("UPDATE {} SET name = ? WHERE id = ?", tables(table).playlists), {name, id});
}

void clear_playlist_items(db::Session& session, PlaylistTable table, std::int64_t id) {
    session.execute(fmt::format("DELETE FROM {} WHERE playlist_id = ?", tables(table).items), {id});
}

void delete_playlist(db::Session& session, PlaylistTable table, std::int64_t id) {
    // Removes the items while the playlist row still exists, so no item is left pointing at a
    // missing playlist between the two statements.
    clear_playlist_items(session, table, id);
    session.execute(fmt::format("DELETE FROM {} WHERE id = ?", tables(table).playlists), {id});
}

// A `source` that has no items, or does not exist, still yields a new, empty playlist.
std::int64_t duplicate_playlist(db::Session& session, PlaylistTable table, std::int64_t source,
                                const std::string& name) {
    const auto& t = tables(table);
    const auto id = insert_playlist(session, table, name);
    // `{0}` and `{1}` are reused, so the insert and select column lists cannot drift apart; for
    // video both read `video_id, position`. The first bound value is the new playlist's id,
    // repeated on each copied row, and the second is the source. Inserting in id order keeps items
    // of equal position in the same relative order, as readers break ties by id.
    session.execute(fmt::format("INSERT INTO {0} (playlist_id, {1}) SELECT ?, {1} FROM {0} WHERE playlist_id = ? "
                                "ORDER BY id",
                                t.items, t.copied_columns),
                    {id, source});
    return id;
}

void insert_video_playlist_item(db::Session& session, std::int64_t playlist_id, std::int64_t video_id,
                                std::int64_t position) {
    session.execute("INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (?, ?, ?)",
                    {playlist_id, video_id, position});
}

std::vector<VideoPlaylistItem> video_playlist_items(db::Session& session, std::int64_t playlist_id) {
    std::vector<VideoPlaylistItem> items;
    // `videos.*` brings its own `id` for `video_from_row`, so the item's id is returned as
    // `item_id`. The inner join drops items whose video is gone.
    for (const auto& row : session.query("SELECT playlist_items.id AS item_id, playlist_items.position, videos.* "
                                         "FROM playlist_items JOIN videos ON videos.id = playlist_items.video_id "
                                         "WHERE playlist_items.playlist_id = ? "
                                         "ORDER BY playlist_items.position, playlist_items.id",
                                         {playlist_id})) {
        items.push_back({row.get_int("item_id"), row.get_int("position"), video_from_row(row)});
    }
    return items;
}

// Remaining items keep their positions; the gap does no harm because reading only sorts by them.
void remove_video_from_playlists(db::Session& session, std::int64_t video_id) {
    session.execute("DELETE FROM playlist_items WHERE video_id = ?", {video_id});
}

}  // namespace zorvel::store
