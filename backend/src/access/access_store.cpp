/*
 * Reads and writes the access database: one configuration row, the sessions and the paired
 * devices. The functions run their statements on the session they are given and leave the commit
 * to the caller, so that several changes can be kept or lost together. Times are stored as text
 * and parsed again on reading.
 */
#include "access/access_store.hpp"

namespace zorvel::access {

namespace {

// A missing or unreadable time becomes the default Instant, the start of the clock, so a session
// with a broken last use counts as long idle and the registry does not load it.
Instant stored_instant(const std::optional<std::string>& text) {
    return text ? db::parse_stored_time(*text).value_or(Instant{}) : Instant{};
}

}  // namespace

std::filesystem::path access_database_file(const std::filesystem::path& database_file) {
    // For /data/library.db this gives /data/access.db; a bare file name gives access.db in the
    // working directory.
    return database_file.parent_path() / "access.db";
}

// Can run again on an existing file, since tables already there are left alone; a column changed
// here does not reach them. The check on id keeps the configuration to one row, and the unique
// digests let a token match at most one row per table.
void create_access_tables(db::Session& session) {
    session.execute(R"(CREATE TABLE IF NOT EXISTS access_config (
    id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1),
    enabled INTEGER NOT NULL,
    password_hash VARCHAR NOT NULL
))");
    session.execute(R"(CREATE TABLE IF NOT EXISTS access_sessions (
    id INTEGER NOT NULL PRIMARY KEY,
    token_digest VARCHAR NOT NULL UNIQUE,
    created_at DATETIME NOT NULL,
    last_used_at DATETIME NOT NULL,
    confirmed_at DATETIME
))");
    session.execute(R"(CREATE TABLE IF NOT EXISTS access_devices (
    id INTEGER NOT NULL PRIMARY KEY,
    role VARCHAR NOT NULL,
    name VARCHAR NOT NULL,
    token_digest VARCHAR NOT NULL UNIQUE,
    created_at DATETIME NOT NULL,
    last_used_at DATETIME NOT NULL
))");
}

AccessConfig read_access_config(db::Session& session) {
    const auto row = session.query_one("SELECT enabled, password_hash FROM access_config WHERE id = 1");
    if (!row) return {};
    AccessConfig config{row->get_bool("enabled"), row->get_text("password_hash")};
    // On without a password would lock everyone out for good: it counts as off.
    if (config.password_hash.empty()) config.enabled = false;
    return config;
}

void write_access_config(db::Session& session, const AccessConfig& config) {
    // Inserts the row the first time and overwrites both columns afterwards, so callers pass the
    // whole configuration.
    session.execute("INSERT INTO access_config (id, enabled, password_hash) VALUES (1, ?, ?) "
                    "ON CONFLICT (id) DO UPDATE SET enabled = excluded.enabled, password_hash = excluded.password_hash",
                    {std::int64_t{config.enabled}, config.password_hash});
}

std::vector<SessionRow> list_sessions(db::Session& session) {
    std::vector<SessionRow> rows;
    for (const auto& row :
         session.query("SELECT id, token_digest, created_at, last_used_at, confirmed_at FROM access_sessions ORDER BY id")) {
        // Unlike the other times, an unreadable confirmation stays empty, so the session counts as
        // not confirmed.
        const auto confirmed = row.get_opt_text("confirmed_at");
        rows.push_back({row.get_int("id"), row.get_text("token_digest"), stored_instant(row.get_opt_text("created_at")),
                        stored_instant(row.get_opt_text("last_used_at")),
                        confirmed ? db::parse_stored_time(*confirmed) : std::nullopt});
    }
    return rows;
}

std::int64_t insert_session(db::Session& session, const std::string& token_digest, Instant now) {
    // One text serves all three columns, so a new session is confirmed from its first moment. The
    // returned id is what the registry later uses to confirm or remove it.
    const auto at = db::format_stored_time(now);
    return session
        .execute("INSERT INTO access_sessions (token_digest, created_at, last_used_at, confirmed_at) VALUES (?, ?, ?, ?)",
                 {token_digest, at, at, at})
        .last_insert_id;
}

void touch_session(db::Session& session, std::int64_t id, Instant last_used) {
    session.execute("UPDATE access_sessions SET last_used_at = ? WHERE id = ?", {db::format_stored_time(last_used), id});
}

// Confirming also counts as a use. An id that no longer exists matches no row and changes nothing.
void confirm_session(db::Session& session, std::int64_t id, Instant now) {
    const auto at = db::format_stored_time(now);
    session.execute("UPDATE access_sessions SET confirmed_at = ?, last_used_at = ? WHERE id = ?", {at, at, id});
}

void delete_session(db::Session& session, std::int64_t id) {
    session.execute("DELETE FROM access_sessions WHERE id = ?", {id});
}

void delete_all_sessions(db::Session& session) { session.execute("DELETE FROM access_sessions"); }

std::vector<DeviceRow> list_devices(db::Session& session) {
    std::vector<DeviceRow> rows;
    for (const auto& row : session.query(
             "SELECT id, role, name, token_digest, created_at, last_used_at FROM access_devices ORDER BY id")) {
        // Manager is skipped below as well: a stored row must not give a device the role of a
        // password session.
        const auto role = find_role(row.get_text("role"));
        // A device of a role the service does not know any more may do nothing: it is left out.
        if (!role || *role == Role::manager) continue;
        rows.push_back({row.get_int("id"), *role, row.get_text("name"), row.get_text("token_digest"),
                        stored_instant(row.get_opt_text("created_at")), stored_instant(row.get_opt_text("last_used_at"))});
    }
    return rows;
}

std::int64_t insert_device(db::Session& session, Role role, const std::string& name, const std::string& token_digest,
                           Instant now) {
    const auto at = db::format_stored_time(now);
    return session
        .execute("INSERT INTO access_devices (role, name, token_digest, created_at, last_used_at) VALUES (?, ?, ?, ?, ?)",
                 {std::string(role_name(role)), name, token_digest, at, at})
        .last_insert_id;
}

void touch_device(db::Session& session, std::int64_t id, Instant last_used) {
    session.execute("UPDATE access_devices SET last_used_at = ? WHERE id = ?", {db::format_stored_time(last_used), id});
}

// False when no row had the id, which revoke answers with a 404 before it commits.
bool delete_device(db::Session& session, std::int64_t id) {
    return session.execute("DELETE FROM access_devices WHERE id = ?", {id}).changes > 0;
}

}  // namespace zorvel::access
