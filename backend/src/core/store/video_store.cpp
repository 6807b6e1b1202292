/*
 * Runs the reads and writes of the `videos` table on the session the caller passes in. Queries for
 * whole videos select every column and build their result with video_from_row, while narrower ones
 * fetch just the column they need. Imports insert a row, and later edits update labels, the file
 * path or the media details separately, so one kind of change leaves the other columns alone.
 */
#include "core/store/video_store.hpp"

#include "core/db/time_text.hpp"
#include "core/store/like_pattern.hpp"
#include "core/store/playlist_store.hpp"

namespace zorvel::store {

// Fills Video by position, so the getters must follow the order of its fields, while the row
// itself is read by column name. A new field needs its getter at the same place in this list.
Video video_from_row(const db::Row& row) {
    return {row.get_int("id"),
            row.get_text("file_path"),
            row.get_text("title"),
            row.get_opt_text("program"),
            row.get_opt_text("release"),
            row.get_opt_double("duration_seconds"),
            row.get_opt_int("width"),
            row.get_opt_int("height"),
            row.get_opt_text("codec"),
            row.get_opt_text("thumbnail_path"),
            row.get_text("imported_at"),
            row.get_text("source")};
}

std::optional<Video> find_video(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM videos WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return video_from_row(*row);
}

bool video_exists(db::Session& session, std::int64_t id) {
    return session.query_one("SELECT id FROM videos WHERE id = ?", {id}).has_value();
}

std::optional<std::string> video_file_path(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT file_path FROM videos WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return row->get_text("file_path");
}

std::vector<Video> list_videos(db::Session& session, const VideoFilter& filter) {
    // Always true, so that each filter below can simply add its " AND" part and its value.
    std::string sql = "SELECT * FROM videos WHERE 1 = 1";
    std::vector<db::Value> params;
    if (!filter.search.empty()) {
        // The user's text is matched literally: its "%" and "_" are not wildcards.
        sql += " AND title LIKE ? ESCAPE '\\'";
        // The outer "%" are added after escaping, so they remain wildcards and the title may
        // contain the text anywhere.
        params.emplace_back("%" + escape_like(filter.search) + "%");
    }
    // Here an empty string means no filter, so videos without a program cannot be asked for this
    // way.
    if (!filter.program.empty()) {
        sql += " AND program = ?";
        params.emplace_back(filter.program);
    }
    if (!filter.release.empty()) {
        sql += " AND release = ?";
        params.emplace_back(filter.release);
    }
    // A column name cannot be bound, so it is picked from these constants. Import time is the
    // fallback: a new VideoSort value needs its own branch. Videos with equal values come in no
    // set order.
    const char* column = filter.sort_by == VideoSort::title      ? "title"
                         : filter.sort_by == VideoSort::duration ? "duration_seconds"
                                                                 : "imported_at";
    sql += std::string(" ORDER BY ") + column + (filter.ascending ? " ASC" : " DESC");
    std::vector<Video> videos;
    for (const auto& row : session.query(sql, std::move(params))) videos.push_back(video_from_row(row));
    return videos;
}

// Both tests are needed: an import can leave the program unset, and set_video_label can store an
// empty string.
std::vector<std::string> video_programs(db::Session& session) {
    std::vector<std::string> programs;
    for (const auto& row :
         session.query("SELECT DISTINCT program FROM videos WHERE program IS NOT NULL AND program != ''")) {
        programs.push_back(row.get_text("program"));
    }
    return programs;
}

std::set<std::string> video_file_paths(db::Session& session) {
    std::set<std::string> paths;
    for (const auto& row : session.query("SELECT file_path FROM videos")) paths.insert(row.get_text("file_path"));
    return paths;
}

// The 11 columns, placeholders and values must stay in the same order. The import time is taken
// here, so each video gets its own.
std::int64_t insert_video(db::Session& session, const NewVideo& v) {
    return session
        .execute("INSERT INTO videos (file_path, title, program, release, duration_seconds, width, height, codec, "
                 "thumbnail_path, imported_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {v.file_path, v.title, db::nullable(v.program), db::nullable(v.release),
                  db::nullable(v.duration_seconds), db::nullable(v.width), db::nullable(v.height),
                  db::nullable(v.codec), db::nullable(v.thumbnail_path), db::utc_now_text(), v.source})
        .last_insert_id;
}

// The value is stored as given: an empty one becomes an empty string, not NULL.
void set_video_label(db::Session& session, std::int64_t id, VideoLabel label, const std::string& value) {
    // The column comes from this fixed list, never from a caller's text.
    const char* sql = label == VideoLabel::title     ? "UPDATE videos SET title = ? WHERE id = ?"
                      : label == VideoLabel::program ? "UPDATE videos SET program = ? WHERE id = ?"
                                                     : "UPDATE videos SET release = ? WHERE id = ?";
    session.execute(sql, {value, id});
}

void set_video_file(db::Session& session, std::int64_t id, const std::string& file_path) {
    session.execute("UPDATE videos SET file_path = ? WHERE id = ?", {file_path, id});
}

// Title, program, release, import time and source are kept. The media details are all overwritten,
// so an optional left empty in `m` replaces the old value instead of preserving it.
bool replace_video_media(db::Session& session, std::int64_t id, const VideoMedia& m) {
    return session
               .execute("UPDATE videos SET file_path = ?, duration_seconds = ?, width = ?, height = ?, codec = ?, "
                        "thumbnail_path = ? WHERE id = ?",
                        {m.file_path, db::nullable(m.duration_seconds), db::nullable(m.width),
                         db::nullable(m.height), db::nullable(m.codec), db::nullable(m.thumbnail_path), id})
               .changes > 0;
}

// The playlist entries go first, so none is left naming a deleted video. The file on disk is not
// touched here.
void delete_video(db::Session& session, std::int64_t id) {
    remove_video_from_playlists(session, id);
    session.execute("DELETE FROM videos WHERE id = ?", {id});
}

}  // namespace zorvel::store
