// Routes of /api/audio: the audio-course library, its uploads, edits, reorders and deletions.
#include "core/db/session.hpp"
#include "core/store/audio_course_store.hpp"
#include "platform/logging/logging.hpp"
#include "media/audio/audio_messages.hpp"
#include "media/audio/audio_routes.hpp"
#include "media/audio/course_json.hpp"
#include "media/audio/course_uploads.hpp"
#include "media/audio/track_names.hpp"
#include "media/library_files.hpp"

#include <set>

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = audio_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.audio"); }

// Throws when the course does not exist, so the code after a call can count on it. Callers use the
// session they are about to write with.
void require_course(db::Session& session, std::int64_t id) {
    if (!store::audio_course_exists(session, id)) {
        throw http::HttpError(404, std::string(msg::COURSE_NOT_FOUND));
    }
}

// Applies a partial update: a field that is absent keeps its stored value. The changes share one
// transaction and one commit, and the answer is read back afterwards, so the client sees what was
// stored and not an echo of its request.
Response update_course(const AudioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("course_id");
    const auto& body = *req.json;
    db::Session session(deps.engine);
    require_course(session, id);
    if (body.contains("title") && body["title"].is_string()) {
        // A blank title leaves the stored one.
        if (auto title = trim_white_space(body["title"].get<std::string>()); !title.empty()) {
            store::set_audio_course_label(session, id, store::AudioCourseLabel::title, title);
        }
    }
    // Unlike the title, these two are neither trimmed nor tested for being blank: an empty text is
    // passed to the store, which lets a client blank a program or release.
    for (const auto& [field, label] : {std::pair{"program", store::AudioCourseLabel::program},
                                       std::pair{"release", store::AudioCourseLabel::release}}) {
        if (body.contains(field) && body[field].is_string()) {
            store::set_audio_course_label(session, id, label, body[field].get<std::string>());
        }
    }
    // Clearing wins over setting: a body with clear_background true and background_id 4 leaves the
    // course without a background. With neither field, the background stays as it is.
    if (body.value("clear_background", false)) {
        store::set_audio_course_background(session, id, std::nullopt);
    } else if (body.contains("background_id") && body["background_id"].is_number()) {
        store::set_audio_course_background(session, id, body["background_id"].get<std::int64_t>());
    }
    session.commit();
    return Response::json(audio_course_detail(session, id));
}

// Rewrites the positions from the order of the ids: if the course holds tracks 5, 6 and 7 and the
// body lists 7, 5, 6, then track 7 gets position 0, track 5 gets 1 and track 6 gets 2.
Response reorder_tracks(const AudioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("course_id");
    // Reading the list without a test relies on reorder_schema, which requires a non-null list of
    // integers under this name.
    const auto wanted = (*req.json)["track_ids"].get<std::vector<std::int64_t>>();
    db::Session session(deps.engine);
    require_course(session, id);
    std::set<std::int64_t> actual;
    for (const auto& track : store::course_tracks(session, id)) actual.insert(track.id);
    // Comparing sets refuses a list that leaves out a track or names one from another course,
    // before any position is written. It does not see repeats: 5, 5, 6 matches a course of 5 and
    // 6, and the tracks end at positions 1 and 2.
    if (std::set<std::int64_t>(wanted.begin(), wanted.end()) != actual) {
        throw http::HttpError(400, std::string(msg::REORDER_MISMATCH));
    }
    // A repeated id ends at its last index.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        store::set_audio_track_position(session, wanted[i], static_cast<std::int64_t>(i));
    }
    session.commit();
    return Response::json(audio_course_detail(session, id));
}

Response delete_course(const AudioRouteDeps& deps, Request& req) {
    const auto id = req.path_int("course_id");
    db::Session session(deps.engine);
    require_course(session, id);
    // The paths are collected first because the rows that hold them are gone once the course is
    // deleted.
    std::vector<fs::path> files;
    // Every track is checked before anything is removed: a course stays whole or goes whole.
    for (const auto& track : store::course_tracks(session, id)) {
        files.push_back(library_file_or_404(track.file_path, deps.settings.audio_dir, fmt::format("cours audio {}", id)));
    }
    store::delete_audio_course(session, id);
    session.commit();
    // The rows go first: a failed commit must not leave a course whose files are gone.
    for (const auto& file : files) {
        std::error_code ec;
        // A file that is already gone is no error. One that cannot be removed is logged and the
        // loop goes on, since the rows are committed and the deletion can no longer be taken back.
        if (!fs::exists(file, ec)) continue;
        if (const auto error = remove_if_present(file); !error.empty()) {
            log()->error("Impossible de supprimer la piste {}: {}", file.string(), error);
            continue;
        }
        const auto dir = file.parent_path();
        // The folder is tested after each file, so with three tracks in it only the third removal
        // can find it empty and take it away. The comparison with audio_dir protects the library
        // folder itself when a track lies directly in it.
        if (dir != fs::path(deps.settings.audio_dir) && fs::is_empty(dir, ec)) fs::remove(dir, ec);
    }
    return Response::json({{"message", msg::COURSE_DELETED}});
}

}  // namespace

void add_audio_course_routes(http::RouteGroup& group, const AudioRouteDeps& deps) {
    using http::Field;
    using http::FieldType;
    // clear_background may not be null because update_course reads it with value(), which returns
    // the default only for an absent key and throws on a null.
    const http::BodySchema update_schema{{http::label_field("title"), http::label_field("program"),
                                          http::label_field("release"), Field{"background_id", FieldType::integer},
                                          Field{.name = "clear_background", .type = FieldType::boolean, .nullable = false}}};
    const http::BodySchema reorder_schema{
        {Field{.name = "track_ids", .type = FieldType::integer_list, .required = true, .nullable = false}}};
    // The handlers outlive this call, so each captures deps by value. The copy still refers to the
    // settings and the job registry, which have to live as long as the routes.
    group.get("/api/audio", [deps](Request&) {
        db::Session session(deps.engine);
        return Response::json(audio_course_summaries(session));
    });
    group.get("/api/audio/tracks", [deps](Request&) {
        db::Session session(deps.engine);
        json body = json::array();
        for (const auto& track : store::list_tracks_with_course(session)) body.push_back(track_with_course_json(track));
        return Response::json(body);
    });
    group.get("/api/audio/{course_id:int}", [deps](Request& r) {
        db::Session session(deps.engine);
        return Response::json(audio_course_detail(session, r.path_int("course_id")));
    });
    // Both uploads answer 202 with a job id as soon as the import is queued, before any course
    // exists. A failure during the import therefore cannot change this answer.
    group.post("/api/audio/upload",
               [deps](Request& r) { return Response::json(202, {{"job_id", queue_course_files_upload(deps, r)}}); },
               {.body = http::BodyKind::multipart});
    group.post("/api/audio/upload-zip",
               [deps](Request& r) { return Response::json(202, {{"job_id", queue_course_zip_upload(deps, r)}}); },
               {.body = http::BodyKind::multipart});
    group.put("/api/audio/{course_id:int}", [deps](Request& r) { return update_course(deps, r); },
              {.body = http::BodyKind::json, .schema = update_schema});
    group.put("/api/audio/{course_id:int}/tracks/reorder", [deps](Request& r) { return reorder_tracks(deps, r); },
              {.body = http::BodyKind::json, .schema = reorder_schema});
    group.del("/api/audio/{course_id:int}", [deps](Request& r) { return delete_course(deps, r); });
}

}  // namespace zorvel::media
