/*
 * Holds the database layout as SQL text in two lists, the tables and the delete triggers. Start-up
 * executes the table statements first and the trigger statements after them, in one transaction,
 * because CREATE TRIGGER fails when the table it is attached to does not exist. Every statement
 * carries IF NOT EXISTS, so a run against an existing database creates what is absent and leaves
 * present tables and triggers unaltered, even if their text here has changed.
 */
#include "core/db/schema.hpp"

namespace zorvel::db {

// Column order, types, NOT NULL, UNIQUE and DEFAULT are part of the on-disk format shared with
// existing databases: change them only with a migration. Defaults taken "at insert" (timestamps,
// flags) are supplied by the inserting code and deliberately absent here.
const std::vector<TableDefinition>& tables() {
    // A table comes after the ones it references. An INTEGER PRIMARY KEY is SQLite's rowid, so an
    // insert without an id gets the highest one plus 1; without AUTOINCREMENT, deleting the last
    // row, say 12, lets the next insert take 12 again. UNIQUE on file_path makes a second row for
    // the same file fail with a constraint error, while position is not unique, so items may share
    // one during a reorder. The target_id columns carry no REFERENCES because the kind of record
    // they name depends on the target_type beside them. The channel defaults must match those in
    // ADDED_COLUMNS, or upgraded and new databases would differ.
    static const std::vector<TableDefinition> all = {
        {"videos", R"(CREATE TABLE IF NOT EXISTS videos (
    id INTEGER NOT NULL PRIMARY KEY,
    file_path VARCHAR NOT NULL UNIQUE,
    title VARCHAR NOT NULL,
    program VARCHAR,
    release VARCHAR,
    duration_seconds FLOAT,
    width INTEGER,
    height INTEGER,
    codec VARCHAR,
    thumbnail_path VARCHAR,
    imported_at DATETIME NOT NULL,
    source VARCHAR NOT NULL
))"},
        {"backgrounds", R"(CREATE TABLE IF NOT EXISTS backgrounds (
    id INTEGER NOT NULL PRIMARY KEY,
    file_path VARCHAR NOT NULL UNIQUE,
    title VARCHAR NOT NULL,
    duration_seconds FLOAT,
    thumbnail_path VARCHAR,
    imported_at DATETIME NOT NULL
))"},
        {"audio_courses", R"(CREATE TABLE IF NOT EXISTS audio_courses (
    id INTEGER NOT NULL PRIMARY KEY,
    program VARCHAR,
    release VARCHAR,
    title VARCHAR NOT NULL,
    background_id INTEGER REFERENCES backgrounds (id),
    imported_at DATETIME NOT NULL
))"},
        {"audio_tracks", R"(CREATE TABLE IF NOT EXISTS audio_tracks (
    id INTEGER NOT NULL PRIMARY KEY,
    audio_course_id INTEGER NOT NULL REFERENCES audio_courses (id),
    number INTEGER,
    title VARCHAR NOT NULL,
    file_path VARCHAR NOT NULL UNIQUE,
    duration_seconds FLOAT,
    position INTEGER NOT NULL
))"},
        {"playlists", R"(CREATE TABLE IF NOT EXISTS playlists (
    id INTEGER NOT NULL PRIMARY KEY,
    name VARCHAR NOT NULL,
    created_at DATETIME NOT NULL
))"},
        {"playlist_items", R"(CREATE TABLE IF NOT EXISTS playlist_items (
    id INTEGER NOT NULL PRIMARY KEY,
    playlist_id INTEGER NOT NULL REFERENCES playlists (id),
    video_id INTEGER NOT NULL REFERENCES videos (id),
    position INTEGER NOT NULL
))"},
        {"audio_playlists", R"(CREATE TABLE IF NOT EXISTS audio_playlists (
    id INTEGER NOT NULL PRIMARY KEY,
    name VARCHAR NOT NULL,
    created_at DATETIME NOT NULL
))"},
        {"audio_playlist_items", R"(CREATE TABLE IF NOT EXISTS audio_playlist_items (
    id INTEGER NOT NULL PRIMARY KEY,
    playlist_id INTEGER NOT NULL REFERENCES audio_playlists (id),
    audio_track_id INTEGER NOT NULL REFERENCES audio_tracks (id),
    position INTEGER NOT NULL,
    background_id INTEGER REFERENCES backgrounds (id)
))"},
        {"radio_tracks", R"(CREATE TABLE IF NOT EXISTS radio_tracks (
    id INTEGER NOT NULL PRIMARY KEY,
    file_path VARCHAR NOT NULL UNIQUE,
    title VARCHAR NOT NULL,
    artist VARCHAR,
    album VARCHAR,
    album_artist VARCHAR,
    track_number INTEGER,
    disc_number INTEGER,
    year INTEGER,
    genre VARCHAR,
    duration_seconds FLOAT,
    cover_path VARCHAR,
    cover_source VARCHAR NOT NULL,
    source VARCHAR NOT NULL,
    imported_at DATETIME NOT NULL
))"},
        {"radio_tags", R"(CREATE TABLE IF NOT EXISTS radio_tags (
    id INTEGER NOT NULL PRIMARY KEY,
    name VARCHAR NOT NULL UNIQUE
))"},
        {"radio_track_tags", R"(CREATE TABLE IF NOT EXISTS radio_track_tags (
    radio_track_id INTEGER NOT NULL REFERENCES radio_tracks (id),
    tag_id INTEGER NOT NULL REFERENCES radio_tags (id),
    PRIMARY KEY (radio_track_id, tag_id)
))"},
        {"radio_playlists", R"(CREATE TABLE IF NOT EXISTS radio_playlists (
    id INTEGER NOT NULL PRIMARY KEY,
    name VARCHAR NOT NULL,
    is_default BOOLEAN NOT NULL,
    cover_path VARCHAR,
    created_at DATETIME NOT NULL
))"},
        {"radio_playlist_items", R"(CREATE TABLE IF NOT EXISTS radio_playlist_items (
    id INTEGER NOT NULL PRIMARY KEY,
    playlist_id INTEGER NOT NULL REFERENCES radio_playlists (id),
    radio_track_id INTEGER NOT NULL REFERENCES radio_tracks (id),
    position INTEGER NOT NULL
))"},
        {"radio_announcements", R"(CREATE TABLE IF NOT EXISTS radio_announcements (
    id INTEGER NOT NULL PRIMARY KEY,
    file_path VARCHAR NOT NULL UNIQUE,
    description VARCHAR NOT NULL,
    duration_seconds FLOAT,
    enabled BOOLEAN NOT NULL,
    imported_at DATETIME NOT NULL
))"},
        {"radio_announcement_rules", R"(CREATE TABLE IF NOT EXISTS radio_announcement_rules (
    id INTEGER NOT NULL PRIMARY KEY,
    rule_type VARCHAR NOT NULL,
    n_tracks INTEGER,
    interval_minutes INTEGER,
    times_of_day VARCHAR,
    enabled BOOLEAN NOT NULL,
    created_at DATETIME NOT NULL
))"},
        {"schedules", R"(CREATE TABLE IF NOT EXISTS schedules (
    id INTEGER NOT NULL PRIMARY KEY,
    target_type VARCHAR NOT NULL,
    target_id INTEGER NOT NULL,
    schedule_type VARCHAR NOT NULL,
    recurrence_rule VARCHAR,
    run_at DATETIME,
    active BOOLEAN NOT NULL,
    channel VARCHAR NOT NULL DEFAULT 'cable'
))"},
        {"schedule_overrides", R"(CREATE TABLE IF NOT EXISTS schedule_overrides (
    id INTEGER NOT NULL PRIMARY KEY,
    schedule_id INTEGER NOT NULL REFERENCES schedules (id),
    occurrence_date DATETIME NOT NULL,
    action VARCHAR NOT NULL,
    replacement_target_type VARCHAR,
    replacement_target_id INTEGER
))"},
        {"playback_state", R"(CREATE TABLE IF NOT EXISTS playback_state (
    id INTEGER NOT NULL PRIMARY KEY,
    video_id INTEGER REFERENCES videos (id),
    position_seconds FLOAT,
    target_type VARCHAR,
    target_id INTEGER,
    cause VARCHAR,
    channel VARCHAR NOT NULL DEFAULT 'cable',
    interrupted_at DATETIME NOT NULL
))"},
        {"settings", R"(CREATE TABLE IF NOT EXISTS settings (
    key VARCHAR NOT NULL PRIMARY KEY,
    value VARCHAR NOT NULL
))"},
        {"activity_log", R"(CREATE TABLE IF NOT EXISTS activity_log (
    id INTEGER NOT NULL PRIMARY KEY,
    timestamp DATETIME NOT NULL,
    event_type VARCHAR NOT NULL,
    detail VARCHAR
))"},
    };
    // The static list is built once, even when several threads make the first call together, and
    // lives until the program exits, so callers may keep the reference. Its views point at string
    // literals, which last as long.
    return all;
}

// With foreign keys off, a REFERENCES clause neither refuses nor cascades a delete. SQLite fires
// these triggers once per deleted row, inside the transaction of the DELETE, so a rollback brings
// back the owner and its rows together. OLD.id is the id of the row just deleted: removing
// playlist 7 also removes the playlist_items rows whose playlist_id is 7. Left behind, those rows
// would join the next playlist that received id 7.
const std::vector<std::string_view>& ownership_triggers() {
    // Only rows owned by the deleted record go with it. Deleting a video, a background or a track
    // does not touch the playlist items that name it, and the audio tracks removed with their
    // course are no exception. A trigger belongs to the table after ON, so the migration that
    // drops audio_playlist_items leaves the one on audio_playlists in place. To change a trigger's
    // body on existing databases, drop the old one first or give the new one another name.
    static const std::vector<std::string_view> all = {
        R"(CREATE TRIGGER IF NOT EXISTS audio_courses_delete_tracks AFTER DELETE ON audio_courses
BEGIN DELETE FROM audio_tracks WHERE audio_course_id = OLD.id; END)",
        R"(CREATE TRIGGER IF NOT EXISTS playlists_delete_items AFTER DELETE ON playlists
BEGIN DELETE FROM playlist_items WHERE playlist_id = OLD.id; END)",
        R"(CREATE TRIGGER IF NOT EXISTS audio_playlists_delete_items AFTER DELETE ON audio_playlists
BEGIN DELETE FROM audio_playlist_items WHERE playlist_id = OLD.id; END)",
        R"(CREATE TRIGGER IF NOT EXISTS radio_playlists_delete_items AFTER DELETE ON radio_playlists
BEGIN DELETE FROM radio_playlist_items WHERE playlist_id = OLD.id; END)",
        R"(CREATE TRIGGER IF NOT EXISTS schedules_delete_overrides AFTER DELETE ON schedules
BEGIN DELETE FROM schedule_overrides WHERE schedule_id = OLD.id; END)",
        // A link names a track and a tag; it means nothing once either is gone.
        R"(CREATE TRIGGER IF NOT EXISTS radio_tracks_delete_tag_links AFTER DELETE ON radio_tracks
BEGIN DELETE FROM radio_track_tags WHERE radio_track_id = OLD.id; END)",
        R"(CREATE TRIGGER IF NOT EXISTS radio_tags_delete_track_links AFTER DELETE ON radio_tags
BEGIN DELETE FROM radio_track_tags WHERE tag_id = OLD.id; END)",
    };
    return all;
}

}  // namespace zorvel::db
