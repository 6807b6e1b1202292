/*
 * Stores audio courses and their tracks, through the session each caller passes in. A course is
 * inserted first, since its id is needed to insert its tracks; background, labels and track
 * positions are changed later by their own functions. Reads build structs from rows by column
 * name, and deleting a course also takes it out of the audio playlists.
 */
#include "core/store/audio_course_store.hpp"

#include "core/db/time_text.hpp"
#include "core/store/audio_playlist_store.hpp"

namespace zorvel::store {

namespace {

// Filled by position, so the order must follow the fields of AudioCourse. Program and release are
// both optional texts, and swapping them would still compile.
AudioCourse course_from(const db::Row& row) {
    return {row.get_int("id"),          row.get_opt_text("program"),      row.get_opt_text("release"),
            row.get_text("title"),      row.get_opt_int("background_id"), row.get_text("imported_at")};
}

}  // namespace

// Reads course_id, course_title and course_program, which are not columns of the track table: a
// query whose rows come here must select them under these names, as TRACK_WITH_COURSE_COLUMNS does
// for the list below.
TrackWithCourse track_with_course_from_row(const db::Row& row) {
    return {row.get_int("id"),        row.get_opt_int("number"),         row.get_text("title"),
            row.get_opt_double("duration_seconds"), row.get_int("course_id"), row.get_text("course_title"),
            row.get_opt_text("course_program")};
}

std::optional<AudioCourse> find_audio_course(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT * FROM audio_courses WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return course_from(*row);
}

bool audio_course_exists(db::Session& session, std::int64_t id) {
    return session.query_one("SELECT id FROM audio_courses WHERE id = ?", {id}).has_value();
}

std::vector<AudioCourseSummary> list_audio_courses(db::Session& session) {
    std::vector<AudioCourseSummary> courses;
    // The LEFT JOIN keeps a course without tracks: COUNT(t.id) skips its NULL id and gives 0, and
    // TOTAL gives 0.0 where SUM would give NULL. Tracks of 60 s, unknown and 30 s give a count of
    // 3 and a total of 90, so the total can fall short of the real length.
    for (const auto& row : session.query(
             "SELECT c.*, COUNT(t.id) AS track_count, "
             "TOTAL(t.duration_seconds) AS total_duration_seconds FROM audio_courses c "
             "LEFT JOIN audio_tracks t ON t.audio_course_id = c.id "
             "GROUP BY c.id ORDER BY c.imported_at DESC, c.id DESC")) {
        courses.push_back({course_from(row), row.get_int("track_count"), row.get_double("total_duration_seconds")});
    }
    return courses;
}

// An unknown course gives an empty list, the same as a course without tracks. Tracks that share a
// position come in the order of their ids.
std::vector<AudioTrack> course_tracks(db::Session& session, std::int64_t course_id) {
    std::vector<AudioTrack> tracks;
    for (const auto& t : session.query("SELECT * FROM audio_tracks WHERE audio_course_id = ? ORDER BY position, id",
                                       {course_id})) {
        tracks.push_back({t.get_int("id"), t.get_int("audio_course_id"), t.get_opt_int("number"), t.get_text("title"),
                          t.get_text("file_path"), t.get_opt_double("duration_seconds"), t.get_int("position")});
    }
    return tracks;
}

std::vector<TrackWithCourse> list_tracks_with_course(db::Session& session) {
    std::vector<TrackWithCourse> tracks;
    // The course id after the title keeps two courses of the same title apart: with ids 3 and 7,
    // all tracks of 3 come before those of 7 instead of mixing by position.
    for (const auto& row : session.query(std::string("SELECT ") + TRACK_WITH_COURSE_COLUMNS +
                                         " FROM audio_tracks t JOIN audio_courses c ON c.id = t.audio_course_id "
                                         "ORDER BY c.title, c.id, t.position, t.id")) {
        tracks.push_back(track_with_course_from_row(row));
    }
    return tracks;
}

bool audio_track_exists(db::Session& session, std::int64_t id) {
    return session.query_one("SELECT id FROM audio_tracks WHERE id = ?", {id}).has_value();
}

// nullopt means that the track has no row; whether the file exists on disk is not checked.
std::optional<std::string> audio_track_file_path(db::Session& session, std::int64_t id) {
    auto row = session.query_one("SELECT file_path FROM audio_tracks WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return row->get_text("file_path");
}

std::vector<std::string> audio_track_file_paths(db::Session& session) {
    std::vector<std::string> paths;
    for (const auto& row : session.query("SELECT file_path FROM audio_tracks")) paths.push_back(row.get_text("file_path"));
    return paths;
}

// A new course starts without a background, written as a literal NULL, so four parameters fill
// five columns. The returned id is what insert_audio_track takes as course_id.
std::int64_t insert_audio_course(db::Session& session, const NewAudioCourse& c) {
    return session
        .execute("INSERT INTO audio_courses (program, release, title, background_id, imported_at) "
                 "VALUES (?, ?, ?, NULL, ?)",
                 {db::nullable(c.program), db::nullable(c.release), c.title, db::utc_now_text()})
        .last_insert_id;
}

// The position is stored as given, with no check for another track of the course at the same
// place. The number is separate and may be missing; course_tracks sorts by position alone, then
// id.
std::int64_t insert_audio_track(db::Session& session, std::int64_t course_id, const NewAudioTrack& t) {
    return session
        .execute("INSERT INTO audio_tracks (audio_course_id, number, title, file_path, duration_seconds, "
                 "position) VALUES (?, ?, ?, ?, ?, ?)",
                 {course_id, db::nullable(t.number), t.title, t.file_path, db::nullable(t.duration_seconds),
                  t.position})
        .last_insert_id;
}

void set_audio_course_label(db::Session& session, std::int64_t id, AudioCourseLabel label, const std::string& value) {
    // The column comes from this fixed list, never from a caller's text.
    const char* sql = label == AudioCourseLabel::title     ? "UPDATE audio_courses SET title = ? WHERE id = ?"
                      : label == AudioCourseLabel::program ? "UPDATE audio_courses SET program = ? WHERE id = ?"
                                                           : "UPDATE audio_courses SET release = ? WHERE id = ?";
    // The three statements take the same two parameters, so one call serves them all. The value is
    // a plain string: a program or release once set cannot be put back to NULL through here.
    session.execute(sql, {value, id});
}

void set_audio_course_background(db::Session& session, std::int64_t id, std::optional<std::int64_t> background_id) {
    // An empty optional removes the background; the other branch can then read the id without a
    // further check.
    if (!background_id) {
        session.execute("UPDATE audio_courses SET background_id = NULL WHERE id = ?", {id});
    } else {
        session.execute("UPDATE audio_courses SET background_id = ? WHERE id = ?", {*background_id, id});
    }
}

// Moves one track and leaves the others alone, so swapping two tracks takes two calls. Between
// them both share a position, and the order falls back on their ids.
void set_audio_track_position(db::Session& session, std::int64_t track_id, std::int64_t position) {
    session.execute("UPDATE audio_tracks SET position = ? WHERE id = ?", {position, track_id});
}

void delete_audio_course(db::Session& session, std::int64_t id) {
    // Runs while the course and its tracks still have their rows; after the DELETE below they
    // could no longer be looked up.
    remove_course_from_audio_playlists(session, id);
    session.execute("DELETE FROM audio_courses WHERE id = ?", {id});  // its tracks go with it (a trigger)
}

}  // namespace zorvel::store
