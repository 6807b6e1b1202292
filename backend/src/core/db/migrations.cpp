/*
 * Brings an existing SQLite file to the current layout by inspecting its tables and columns rather
 * than a stored version number, so both migrations can run at every start. The first only drops
 * the old table and relies on the schema statements that follow to recreate it. The second runs
 * after them, since ALTER TABLE needs its table to exist. Each commits its own changes.
 */
#include "core/db/migrations.hpp"

#include "core/db/error.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace zorvel::db {

namespace {

struct AddedColumn {
    std::string_view table;
    std::string_view column;
    std::string_view definition;
};

// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a column added to the schema
// needs an entry here too. SQLite refuses to add a NOT NULL column without a non-null default,
// hence the default on both channel columns.
constexpr std::array<AddedColumn, 5> ADDED_COLUMNS = {{
    {"schedules", "channel", "VARCHAR NOT NULL DEFAULT 'cable'"},
    {"playback_state", "channel", "VARCHAR NOT NULL DEFAULT 'cable'"},
    {"playback_state", "target_type", "VARCHAR"},
    {"playback_state", "target_id", "INTEGER"},
    {"audio_playlist_items", "background_id", "INTEGER REFERENCES backgrounds(id)"},
}};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

auto logger() { return logging::get("zorvel.db"); }

}  // namespace

bool has_column(Session& session, std::string_view table, std::string_view column) {
    return session
        .query_one("SELECT name FROM pragma_table_info(?) WHERE name = ?", {std::string(table), std::string(column)})
        .has_value();
}

void migrate_audio_playlist_items_to_tracks(Session& session) {
    if (!session.engine().is_sqlite()) return;
    if (!session.query_one("SELECT name FROM sqlite_master WHERE type='table' AND name='audio_playlist_items'")) {
        return;
    }
    if (has_column(session, "audio_playlist_items", "audio_track_id")) return;
    // COUNT(*) gives exactly one row with one integer, even on an empty table, so the optional can
    // be dereferenced unchecked.
    const auto count = std::get<std::int64_t>(
        session.query_one("SELECT COUNT(*) FROM audio_playlist_items")->values().front());
    if (count > 0) {
        logger()->warn(
            "Migration audio_playlist_items impossible : {} ligne(s) existante(s) avec l'ancien schéma "
            "(audio_course_id) et aucune correspondance automatique vers audio_track_id — laissées telles quelles.",
            count);
        session.rollback();
        return;
    }
    session.execute("DROP TABLE audio_playlist_items");
    session.commit();
    logger()->info("Migration : table audio_playlist_items recréée avec le schéma piste par piste");
}

void migrate_add_missing_columns(Session& session) {
    if (!session.engine().is_sqlite()) return;
    for (const auto& added : ADDED_COLUMNS) {
        if (has_column(session, added.table, added.column)) continue;
        // The names and definitions are the constants above, never outside text.
        const auto sql = "ALTER TABLE " + std::string(added.table) + " ADD COLUMN " + std::string(added.column) +
                         " " + std::string(added.definition);
        try {
            session.execute(sql);
            session.commit();
            logger()->info("Migration : colonne {}.{} ajoutée", added.table, added.column);
        } catch (const Error& e) {
            session.rollback();
            // The column check ran before the write lock was taken, so another process can add the
            // column in between. SQLite reports that with its generic error code, which leaves the
            // message as the only way to recognise it.
            if (lower(e.what()).find("duplicate column name") == std::string::npos) throw;
            logger()->info("Migration : colonne {}.{} déjà ajoutée par un autre worker, ignoré", added.table,
                           added.column);
        }
    }
    session.rollback();
}

}  // namespace zorvel::db
