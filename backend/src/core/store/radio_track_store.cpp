/*
 * Reads and writes the radio library's tracks, tags and tag links through the session the caller
 * passes in, keeping no state of its own between calls. A full track is read with `SELECT *` and
 * built by track_from, while listings select RADIO_TRACK_INFO_COLUMNS and go through
 * radio_track_info_from_row, so a column list and its reader must change together. Values are
 * bound to the placeholders by position. Deletions clear the rows that refer to a track or tag
 * before the row itself.
 */
#include "core/store/radio_track_store.hpp"

#include "core/db/time_text.hpp"
#include "core/store/radio_playlist_store.hpp"

namespace zorvel::store {

namespace {

// The braces fill RadioTrack by position, so these getters must follow the order of its fields:
// swapping two optional texts such as artist and album would still compile. The row needs all of
// these columns.
RadioTrack track_from(const db::Row& row) {
    return {row.get_int("id"),
            row.get_text("file_path"),
            row.get_text("title"),
            row.get_opt_text("artist"),
            row.get_opt_text("album"),
            row.get_opt_text("album_artist"),
            row.get_opt_int("track_number"),
            row.get_opt_int("disc_number"),
            row.get_opt_int("year"),
            row.get_opt_text("genre"),
            row.get_opt_double("duration_seconds"),
            row.get_opt_text("cover_path"),
            row.get_text("cover_source"),
            row.get_text("source"),
            row.get_text("imported_at")};
}

// Keeps the order of the rows, so the ORDER BY of the query is also the order of the result. The
// query must select RADIO_TRACK_INFO_COLUMNS.
std::vector<RadioTrackInfo> infos(const std::vector<db::Row>& rows) {
    std::vector<RadioTrackInfo> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(radio_track_info_from_row(row));
    return out;
}

// Reads with get_text, not get_opt_text, so it is meant for columns that hold no NULL in the rows
// given; the cover query filters NULL out for this reason.
std::vector<std::string> texts(const std::vector<db::Row>& rows, const char* column) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.get_text(column));
    return out;
}

}  // namespace

// Columns are looked up by name, and `id` is taken as the track's. A joining query that also
// selects an id of its own has to give that one another name. As in track_from, the order follows
// the fields of the struct.
RadioTrackInfo radio_track_info_from_row(const db::Row& row) {
    return {row.get_int("id"),
            row.get_text("title"),
            row.get_opt_text("artist"),
            row.get_opt_text("album"),
            row.get_opt_text("album_artist"),
            row.get_opt_int("track_number"),
            row.get_opt_int("disc_number"),
            row.get_opt_int("year"),
            row.get_opt_text("genre"),
            row.get_opt_double("duration_seconds"),
            row.get_opt_text("cover_path")};
}

std::optional<RadioTrack> find_radio_track(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM radio_tracks WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return track_from(*row);
}

bool radio_track_exists(db::Session& session, std::int64_t id) {
    return session.query_one("SELECT id FROM radio_tracks WHERE id = ?", {id}).has_value();
}

std::optional<RadioTrackInfo> find_radio_track_info(db::Session& session, std::int64_t id) {
    // The std::string is needed because two C string pointers cannot be joined with `+`. The table
    // must be aliased `t`, since the column list is written with that prefix.
    auto row = session.query_one(std::string("SELECT ") + RADIO_TRACK_INFO_COLUMNS + " FROM radio_tracks t WHERE t.id = ?",
                                 {id});
    if (!row) return std::nullopt;
    return radio_track_info_from_row(*row);
}

// Builds one statement from the filters that are set, adding each condition together with its
// values so that placeholders and params stay in step. With artist and genre set, the clause is "
// WHERE 1 = 1 AND (t.artist = ? OR t.album_artist = ?) AND t.genre = ?" and params holds the
// artist twice, then the genre.
std::vector<RadioTrackInfo> list_radio_tracks(db::Session& session, const RadioTrackFilter& filter) {
    // The condition that is always true lets each filter start with " AND", whichever one comes
    // first.
    std::string where = " WHERE 1 = 1";
    std::vector<db::Value> params;
    // The user's text only ever reaches SQL as a bound value; "%" and "_" inside it stay wildcards.
    if (filter.text) {
        // "blue" becomes "%blue%". A text that is set but empty becomes "%%", which matches every
        // title that is not NULL.
        const auto pattern = "%" + *filter.text + "%";
        where += " AND (t.title LIKE ? OR t.artist LIKE ? OR t.album LIKE ?)";
        // One copy for each of the three placeholders above.
        params.insert(params.end(), {pattern, pattern, pattern});
    }
    if (filter.artist) {
        where += " AND (t.artist = ? OR t.album_artist = ?)";
        params.insert(params.end(), {*filter.artist, *filter.artist});
    }
    // Being set is what counts, not being non-empty: an empty string here looks for tracks whose
    // album is the empty string.
    if (filter.album) {
        where += " AND t.album = ?";
        params.push_back(*filter.album);
    }
    if (filter.genre) {
        where += " AND t.genre = ?";
        params.push_back(*filter.genre);
    }
    // A subquery rather than a join on the links, so a track cannot show up more than once in the
    // listing.
    if (filter.tag) {
        where += " AND t.id IN (SELECT tt.radio_track_id FROM radio_track_tags tt JOIN radio_tags g ON g.id = tt.tag_id "
                 "WHERE g.name = ?)";
        params.push_back(*filter.tag);
    }
    // Sorting on the album artist first keeps an album together when its tracks have different
    // artists. Tracks equal on all five keys come in no set order.
    return infos(session.query(std::string("SELECT ") + RADIO_TRACK_INFO_COLUMNS + " FROM radio_tracks t" + where +
                                   " ORDER BY COALESCE(t.album_artist, t.artist), t.album, t.disc_number, "
                                   "t.track_number, t.title",
                               std::move(params)));
}

std::vector<RadioTrackInfo> radio_tracks_by_id(db::Session& session) {
    return infos(session.query(std::string("SELECT ") + RADIO_TRACK_INFO_COLUMNS + " FROM radio_tracks t ORDER BY t.id"));
}

std::optional<std::string> radio_track_file_path(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT file_path FROM radio_tracks WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return row->get_text("file_path");
}

// None has two meanings here: there is no such track, or the track has no cover.
// radio_track_file_path returns none only for a missing track.
std::optional<std::string> radio_track_cover_path(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT cover_path FROM radio_tracks WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return row->get_opt_text("cover_path");
}

std::vector<std::string> radio_track_file_paths(db::Session& session) {
    return texts(session.query("SELECT file_path FROM radio_tracks"), "file_path");
}

// Tracks that share a cover file each contribute its path, so the list can hold duplicates.
std::vector<std::string> radio_track_cover_paths(db::Session& session) {
    return texts(session.query("SELECT cover_path FROM radio_tracks WHERE cover_path IS NOT NULL"), "cover_path");
}

// A track counts under its album artist when it has one, and then not under its artist.
// COUNT(DISTINCT album) skips NULL: three tracks with albums A, A and none give a track_count of 3
// and an album_count of 1.
std::vector<RadioArtist> list_radio_artists(db::Session& session) {
    std::vector<RadioArtist> artists;
    for (const auto& row : session.query(
             "SELECT COALESCE(album_artist, artist) AS name, COUNT(*) AS track_count, COUNT(DISTINCT album) AS "
             "album_count FROM radio_tracks WHERE COALESCE(album_artist, artist) IS NOT NULL "
             "GROUP BY COALESCE(album_artist, artist) ORDER BY name"))
        artists.push_back({row.get_text("name"), row.get_int("track_count"), row.get_int("album_count")});
    return artists;
}

// The rows are not grouped by album: the first tracks of several albums can come before the second
// track of any of them. The caller does the grouping, and within each album the rows are then
// already in playing order.
std::vector<RadioAlbumTrack> radio_album_tracks(db::Session& session) {
    std::vector<RadioAlbumTrack> tracks;
    for (const auto& row : session.query("SELECT id, album, album_artist, artist, year, cover_path IS NOT NULL AS "
                                         "has_cover FROM radio_tracks WHERE album IS NOT NULL "
                                         "ORDER BY disc_number, track_number")) {
        tracks.push_back({row.get_int("id"), row.get_text("album"), row.get_opt_text("album_artist"),
                          row.get_opt_text("artist"), row.get_opt_int("year"), row.get_int("has_cover") != 0});
    }
    return tracks;
}

std::vector<std::int64_t> insert_radio_tracks(db::Session& session, const std::vector<NewRadioTrack>& tracks) {
    // Read once before the loop, so that the whole batch carries the same time.
    const auto now = db::utc_now_text();
    std::vector<std::int64_t> ids;
    for (const auto& t : tracks) {
        // The column list, the placeholders and the values are 14 each and must stay in the same
        // order. Ids are added as the rows go in, so ids[i] belongs to tracks[i]; an empty batch
        // returns an empty list.
        ids.push_back(
            session
                .execute("INSERT INTO radio_tracks (file_path, title, artist, album, album_artist, track_number, "
                         "disc_number, year, genre, duration_seconds, cover_path, cover_source, source, imported_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         {t.file_path, t.title, db::nullable(t.artist), db::nullable(t.album),
                          db::nullable(t.album_artist), db::nullable(t.track_number), db::nullable(t.disc_number),
                          db::nullable(t.year), db::nullable(t.genre), db::nullable(t.duration_seconds),
                          db::nullable(t.cover_path), t.cover_source, t.source, now})
                .last_insert_id);
    }
    return ids;
}

void set_radio_track_text(db::Session& session, std::int64_t id, RadioTrackText column,
                          const std::optional<std::string>& value) {
    // The column comes from this fixed list, never from a caller's text.
    const char* sql = nullptr;
    // A column name cannot be a bound value, hence one statement per enumerator. There is no
    // default branch: a new enumerator needs its own case, or sql would still be null at the
    // execute below.
    switch (column) {
        case RadioTrackText::title: sql = "UPDATE radio_tracks SET title = ? WHERE id = ?"; break;
        case RadioTrackText::artist: sql = "UPDATE radio_tracks SET artist = ? WHERE id = ?"; break;
        case RadioTrackText::album: sql = "UPDATE radio_tracks SET album = ? WHERE id = ?"; break;
        case RadioTrackText::album_artist: sql = "UPDATE radio_tracks SET album_artist = ? WHERE id = ?"; break;
        case RadioTrackText::genre: sql = "UPDATE radio_tracks SET genre = ? WHERE id = ?"; break;
    }
    session.execute(sql, {db::nullable(value), id});
}

void set_radio_track_number(db::Session& session, std::int64_t id, RadioTrackNumber column,
                            std::optional<std::int64_t> value) {
    // Year is the final else, so a new enumerator without a branch of its own would write to the
    // year column.
    const char* sql = column == RadioTrackNumber::track_number  ? "UPDATE radio_tracks SET track_number = ? WHERE id = ?"
                      : column == RadioTrackNumber::disc_number ? "UPDATE radio_tracks SET disc_number = ? WHERE id = ?"
                                                                : "UPDATE radio_tracks SET year = ? WHERE id = ?";
    session.execute(sql, {db::nullable(value), id});
}

// Path and source change in one statement, so they cannot get out of step. The path is a plain
// string: this sets a cover but does not reset it to none.
void set_radio_track_cover(db::Session& session, std::int64_t id, const std::string& cover_path,
                           std::string_view cover_source) {
    session.execute("UPDATE radio_tracks SET cover_path = ?, cover_source = ? WHERE id = ?",
                    {cover_path, std::string(cover_source), id});
}

// The playlist items and tag links go first, so none is left naming a track that is gone. Only
// rows are deleted here: a caller that also wants to remove the audio or cover file must read the
// paths beforehand.
void delete_radio_track(db::Session& session, std::int64_t id) {
    remove_track_from_radio_playlists(session, id);
    session.execute("DELETE FROM radio_track_tags WHERE radio_track_id = ?", {id});
    session.execute("DELETE FROM radio_tracks WHERE id = ?", {id});
}

// Only tracks with at least one tag get a key, so look an id up with find rather than at.
std::map<std::int64_t, std::vector<std::string>> radio_track_tag_names(db::Session& session) {
    std::map<std::int64_t, std::vector<std::string>> tags;
    for (const auto& row : session.query("SELECT tt.radio_track_id AS id, g.name FROM radio_track_tags tt "
                                         "JOIN radio_tags g ON g.id = tt.tag_id"))
        tags[row.get_int("id")].push_back(row.get_text("name"));
    return tags;
}

std::vector<std::string> radio_track_tag_names(db::Session& session, std::int64_t track_id) {
    return texts(session.query("SELECT g.name FROM radio_track_tags tt JOIN radio_tags g ON g.id = tt.tag_id "
                               "WHERE tt.radio_track_id = ?",
                               {track_id}),
                 "name");
}

// Clearing first means tag_ids is the full new set, not an addition: with links to 1 and 2,
// passing {2, 3} leaves 2 and 3, and an empty list leaves the track untagged.
void replace_radio_track_tags(db::Session& session, std::int64_t track_id, const std::vector<std::int64_t>& tag_ids) {
    session.execute("DELETE FROM radio_track_tags WHERE radio_track_id = ?", {track_id});
    for (const auto tag : tag_ids)
        session.execute("INSERT INTO radio_track_tags (radio_track_id, tag_id) VALUES (?, ?)", {track_id, tag});
}

std::vector<RadioTag> list_radio_tags(db::Session& session) {
    std::vector<RadioTag> tags;
    // The LEFT JOIN keeps tags that no track uses. Counting the link's column gives 0 for them,
    // where COUNT(*) would count the joined NULL row and give 1.
    for (const auto& row : session.query("SELECT g.id, g.name, COUNT(tt.radio_track_id) AS track_count FROM radio_tags g "
                                         "LEFT JOIN radio_track_tags tt ON tt.tag_id = g.id GROUP BY g.id ORDER BY g.name"))
        tags.push_back({row.get_int("id"), row.get_text("name"), row.get_int("track_count")});
    return tags;
}

bool radio_tag_exists(db::Session& session, std::int64_t id) {
    return session.query_one("SELECT id FROM radio_tags WHERE id = ?", {id}).has_value();
}

// Leaving out except_id lets a tag be saved again under its own name without clashing with itself.
bool radio_tag_name_taken(db::Session& session, const std::string& name, std::int64_t except_id) {
    return session.query_one("SELECT id FROM radio_tags WHERE name = ? AND id != ?", {name, except_id}).has_value();
}

// Looks the name up before inserting, so a second call with the same name returns the first id.
// insert_radio_tag by itself makes no such lookup.
std::int64_t radio_tag_for_name(db::Session& session, const std::string& name) {
    if (const auto row = session.query_one("SELECT id FROM radio_tags WHERE name = ?", {name})) return row->get_int("id");
    return insert_radio_tag(session, name);
}

std::int64_t insert_radio_tag(db::Session& session, const std::string& name) {
    return session.execute("INSERT INTO radio_tags (name) VALUES (?)", {name}).last_insert_id;
}

// Links hold the tag's id, not its name, so tracks keep the tag and show the new name.
void rename_radio_tag(db::Session& session, std::int64_t id, const std::string& name) {
    session.execute("UPDATE radio_tags SET name = ? WHERE id = ?", {name, id});
}

// Links first, then the tag; the tracks that carried it stay.
void delete_radio_tag(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM radio_track_tags WHERE tag_id = ?", {id});
    session.execute("DELETE FROM radio_tags WHERE id = ?", {id});
}

}  // namespace zorvel::store
