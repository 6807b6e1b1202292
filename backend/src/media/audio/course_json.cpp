/*
 * Builds the API's JSON from store rows, reading through the caller's session and changing
 * nothing. Optional values go through or_null, so a key stays in the object when its value is
 * missing. The ordered JSON type keeps the keys in the order written here.
 */
#include "media/audio/course_json.hpp"

#include "media/audio/audio_messages.hpp"
#include "media/library_json.hpp"
#include "platform/http/http_types.hpp"

namespace zorvel::media {

using json = nlohmann::ordered_json;

json audio_course_detail(db::Session& session, std::int64_t course_id) {
    const auto course = store::find_audio_course(session, course_id);
    // Checked before the tracks are read, so an unknown id gives a 404 and not a course with an
    // empty track list.
    if (!course) throw http::HttpError(404, std::string(audio_messages::COURSE_NOT_FOUND));
    json tracks = json::array();
    // The array follows the order in which the store returns the tracks; nothing is sorted here.
    for (const auto& t : store::course_tracks(session, course_id)) {
        tracks.push_back({{"id", t.id},
                          {"number", or_null(t.number)},
                          {"title", t.title},
                          {"duration_seconds", or_null(t.duration_seconds)},
                          {"position", t.position}});
    }
    return {{"id", course->id},
            {"title", course->title},
            {"program", or_null(course->program)},
            {"release", or_null(course->release)},
            {"background_id", or_null(course->background_id)},
            {"tracks", std::move(tracks)}};
}

json audio_course_summaries(db::Session& session) {
    json body = json::array();
    // The track count and total length arrive with each course, so the list is built without
    // loading any tracks.
    for (const auto& [c, track_count, total] : store::list_audio_courses(session)) {
        body.push_back({{"id", c.id},
                        {"title", c.title},
                        {"program", or_null(c.program)},
                        {"release", or_null(c.release)},
                        {"background_id", or_null(c.background_id)},
                        {"track_count", track_count},
                        {"total_duration_seconds", total}});
    }
    return body;
}

// No position is given, since a track's place depends on the list that shows it; a playlist item
// adds its own next to this object.
json track_with_course_json(const store::TrackWithCourse& t) {
    return {{"id", t.id},
            {"number", or_null(t.number)},
            {"title", t.title},
            {"duration_seconds", or_null(t.duration_seconds)},
            {"course_id", t.course_id},
            {"course_title", t.course_title},
            {"course_program", or_null(t.course_program)}};
}

}  // namespace zorvel::media
