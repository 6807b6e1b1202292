#include "media/audio/course_json.hpp"

#include "media/audio/audio_messages.hpp"
#include "media/library_json.hpp"
#include "platform/http/http_types.hpp"

namespace zorvel::media {

using json = nlohmann::ordered_json;

json audio_course_detail(db::Session& session, std::int64_t course_id) {
    const auto course =
        session.query_one("SELECT id, title, program, release, background_id FROM audio_courses WHERE id = ?", {course_id});
    if (!course) throw http::HttpError(404, std::string(audio_messages::COURSE_NOT_FOUND));
    json tracks = json::array();
    for (const auto& t : session.query("SELECT id, number, title, duration_seconds, position FROM audio_tracks "
                                       "WHERE audio_course_id = ? ORDER BY position, id",
                                       {course_id})) {
        tracks.push_back({{"id", t.get_int("id")},
                          {"number", or_null(t.get_opt_int("number"))},
                          {"title", t.get_text("title")},
                          {"duration_seconds", or_null(t.get_opt_double("duration_seconds"))},
                          {"position", t.get_int("position")}});
    }
    return {{"id", course->get_int("id")},
            {"title", course->get_text("title")},
            {"program", or_null(course->get_opt_text("program"))},
            {"release", or_null(course->get_opt_text("release"))},
            {"background_id", or_null(course->get_opt_int("background_id"))},
            {"tracks", std::move(tracks)}};
}

json audio_course_summaries(db::Session& session) {
    json body = json::array();
    for (const auto& c : session.query(
             "SELECT c.id, c.title, c.program, c.release, c.background_id, COUNT(t.id) AS track_count, "
             "TOTAL(t.duration_seconds) AS total_duration_seconds FROM audio_courses c "
             "LEFT JOIN audio_tracks t ON t.audio_course_id = c.id "
             "GROUP BY c.id ORDER BY c.imported_at DESC, c.id DESC")) {
        body.push_back({{"id", c.get_int("id")},
                        {"title", c.get_text("title")},
                        {"program", or_null(c.get_opt_text("program"))},
                        {"release", or_null(c.get_opt_text("release"))},
                        {"background_id", or_null(c.get_opt_int("background_id"))},
                        {"track_count", c.get_int("track_count")},
                        {"total_duration_seconds", c.get_double("total_duration_seconds")}});
    }
    return body;
}

json track_with_course_json(const db::Row& row) {
    return {{"id", row.get_int("id")},
            {"number", or_null(row.get_opt_int("number"))},
            {"title", row.get_text("title")},
            {"duration_seconds", or_null(row.get_opt_double("duration_seconds"))},
            {"course_id", row.get_int("course_id")},
            {"course_title", row.get_text("course_title")},
            {"course_program", or_null(row.get_opt_text("course_program"))}};
}

}  // namespace zorvel::media
