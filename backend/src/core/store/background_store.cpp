/*
 * Keeps the records of the backgrounds: lookups by id, a full list, the set of stored file paths,
 * and the insert, rename and delete statements. Full reads select whole rows and pass through one
 * converter, while the narrower lookups fetch a single column. Only database rows are handled
 * here; the files that the paths name are neither opened nor removed.
 */
#include "core/store/background_store.hpp"

#include "core/db/time_text.hpp"

namespace zorvel::store {

namespace {

// Reads each column by name, so it needs a query that returns whole `backgrounds` rows.
Background background_from(const db::Row& row) {
    return {row.get_int("id"),
            row.get_text("file_path"),
            row.get_text("title"),
            row.get_opt_double("duration_seconds"),
            row.get_opt_text("thumbnail_path"),
            row.get_text("imported_at")};
}

}  // namespace

std::optional<Background> find_background(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM backgrounds WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return background_from(*row);
}

bool background_exists(db::Session& session, std::int64_t id) {
    return session.query_one("SELECT id FROM backgrounds WHERE id = ?", {id}).has_value();
}

std::optional<std::string> background_file_path(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT file_path FROM backgrounds WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return row->get_text("file_path");
}

std::vector<Background> list_backgrounds(db::Session& session) {
    std::vector<Background> backgrounds;
    for (const auto& row : session.query("SELECT * FROM backgrounds ORDER BY imported_at DESC")) {
        backgrounds.push_back(background_from(row));
    }
    return backgrounds;
}

// A set, so a path held by two rows appears once.
std::set<std::string> background_file_paths(db::Session& session) {
    std::set<std::string> paths;
    for (const auto& row : session.query("SELECT file_path FROM backgrounds")) paths.insert(row.get_text("file_path"));
    return paths;
}

// The optional duration and thumbnail are stored as NULL when empty, which is how
// `background_from` gets them back as empty optionals.
std::int64_t insert_background(db::Session& session, const NewBackground& b) {
    return session
        .execute("INSERT INTO backgrounds (file_path, title, duration_seconds, thumbnail_path, imported_at) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {b.file_path, b.title, db::nullable(b.duration_seconds), db::nullable(b.thumbnail_path),
                  db::utc_now_text()})
        .last_insert_id;
}

void set_background_title(db::Session& session, std::int64_t id, const std::string& title) {
    session.execute("UPDATE backgrounds SET title = ? WHERE id = ?", {title, id});
}

// Audio playlist items are not updated here; their reader left-joins this table, so an item keeps
// its track and loses its background.
void delete_background(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM backgrounds WHERE id = ?", {id});
}

}  // namespace zorvel::store
