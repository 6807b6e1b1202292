#pragma once
//! Audio courses: `audio_courses` and their `audio_tracks`.

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::store {

struct AudioCourse {
    std::int64_t id = 0;
    std::optional<std::string> program{};
    std::optional<std::string> release{};
    std::string title{};
    std::optional<std::int64_t> background_id{};
    std::string imported_at{};
};

struct AudioCourseSummary {
    AudioCourse course{};
    std::int64_t track_count = 0;
    double total_duration_seconds = 0.0;
};

struct AudioTrack {
    std::int64_t id = 0;
    std::int64_t audio_course_id = 0;
    std::optional<std::int64_t> number{};
    std::string title{};
    std::string file_path{};
    std::optional<double> duration_seconds{};
    std::int64_t position = 0;
};

/// A track as the pickers show it, with its course.
struct TrackWithCourse {
    std::int64_t id = 0;
    std::optional<std::int64_t> number{};
    std::string title{};
    std::optional<double> duration_seconds{};
    std::int64_t course_id = 0;
    std::string course_title{};
    std::optional<std::string> course_program{};
};

/// A course as its import records it, with no background; the import time is the insertion's.
struct NewAudioCourse {
    std::optional<std::string> program{};
    std::optional<std::string> release{};
    std::string title{};
};

struct NewAudioTrack {
    std::optional<std::int64_t> number{};
    std::string title{};
    std::string file_path{};
    std::optional<double> duration_seconds{};
    std::int64_t position = 0;
};

/// The text columns of a course a person edits.
enum class AudioCourseLabel { title, program, release };

std::optional<AudioCourse> find_audio_course(db::Session& session, std::int64_t id);
bool audio_course_exists(db::Session& session, std::int64_t id);
/// Newest import first, with their track counts and total durations.
std::vector<AudioCourseSummary> list_audio_courses(db::Session& session);
/// In play order (position, then id).
std::vector<AudioTrack> course_tracks(db::Session& session, std::int64_t course_id);
/// Every track, by course title, course, then play order.
std::vector<TrackWithCourse> list_tracks_with_course(db::Session& session);
bool audio_track_exists(db::Session& session, std::int64_t id);
/// The stored file of a track, for streaming.
std::optional<std::string> audio_track_file_path(db::Session& session, std::int64_t id);
/// Every stored track file.
std::vector<std::string> audio_track_file_paths(db::Session& session);

std::int64_t insert_audio_course(db::Session& session, const NewAudioCourse& course);
std::int64_t insert_audio_track(db::Session& session, std::int64_t course_id, const NewAudioTrack& track);
void set_audio_course_label(db::Session& session, std::int64_t id, AudioCourseLabel label, const std::string& value);
void set_audio_course_background(db::Session& session, std::int64_t id, std::optional<std::int64_t> background_id);
void set_audio_track_position(db::Session& session, std::int64_t track_id, std::int64_t position);
/// The course, its tracks and their places in the audio playlists.
void delete_audio_course(db::Session& session, std::int64_t id);

/// The SELECT list that track_with_course_from_row reads, for a query joining `audio_tracks t`
/// and `audio_courses c`.
inline constexpr const char* TRACK_WITH_COURSE_COLUMNS =
    "t.id, t.number, t.title, t.duration_seconds, c.id AS course_id, c.title AS course_title, "
    "c.program AS course_program";
TrackWithCourse track_with_course_from_row(const db::Row& row);

}  // namespace zorvel::store
