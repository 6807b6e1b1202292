// Routes of /api/videos: uploads, listing, programs, edits, deletion and manual normalisation.
#include "core/db/session.hpp"
#include "core/store/video_store.hpp"
#include "media/compatibility.hpp"
#include "media/library_files.hpp"
#include "media/library_json.hpp"
#include "media/library_messages.hpp"
#include "media/library_routes.hpp"
#include "media/shown_paths.hpp"
#include "media/upload_jobs.hpp"
#include "media/utf8_text.hpp"
#include "media/video_normalization.hpp"
#include "media/video_probe.hpp"
#include "media/video_rename.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = library_messages;
using http::Request;
using http::Response;
using json = nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.videos"); }

store::Video find_video(db::Session& session, std::int64_t id) {
    auto video = store::find_video(session, id);
    if (!video) throw http::HttpError(404, std::string(msg::VIDEO_NOT_FOUND));
    // The row is moved out of the optional and returned by value, so callers hold a copy that
    // later edits in the session do not change.
    return *std::move(video);
}

// "title", "duration", anything else: import time; only "asc" means ascending.
store::VideoFilter filter_of(const Request& req) {
    // Values are compared exactly: "order=ASC" still sorts descending, and a request without
    // parameters lists by import time, descending, with empty filters.
    const auto sort_by = req.query.get("sort_by").value_or("imported_at");
    return {.search = req.query.get("search").value_or(""),
            .program = req.query.get("program").value_or(""),
            .release = req.query.get("release").value_or(""),
            .sort_by = sort_by == "title"      ? store::VideoSort::title
                       : sort_by == "duration" ? store::VideoSort::duration
                                               : store::VideoSort::imported_at,
            .ascending = req.query.get("order").value_or("desc") == "asc"};
}

// Sorted without regard to case, in every script.
std::vector<std::string> sorted_programs(db::Session& session) {
    auto programs = store::video_programs(session);
    std::sort(programs.begin(), programs.end(), [](const std::string& a, const std::string& b) {
        const auto fa = fold_case(a), fb = fold_case(b);
        // Names that differ only in case fall back to byte order, so that the result does not vary
        // between calls: "Yoga" comes before "yoga".
        return fa != fb ? fa < fb : a < b;
    });
    return programs;
}

Response upload_video(const LibraryRouteDeps& deps, Request& req) {
    auto upload = take_upload(req, "Erreur lors de la réception de l'upload vidéo");
    // The three form values are matched by position, so title, program and release must keep this
    // order. The answer is a 202 with the job id, because the outcome of the import is known only
    // through that job.
    const auto job_id =
        queue_upload_import(deps, UploadKind::video, std::move(upload),
                            {non_empty_form_value(req, "title"), non_empty_form_value(req, "program"),
                             non_empty_form_value(req, "release")});
    return Response::json(202, {{"job_id", job_id}});
}

Response list_videos_route(const LibraryRouteDeps& deps, Request& req) {
    db::Session session(deps.engine);
    json body = json::array();
    for (const auto& video : store::list_videos(session, filter_of(req))) body.push_back(video_json(video));
    return Response::json(body);
}

Response update_video(const LibraryRouteDeps& deps, Request& req) {
    const auto id = req.path_int("video_id");
    // The handler dereferences the body without a test and relies on its route asking for a JSON
    // body.
    const auto& body = *req.json;
    db::Session session(deps.engine);
    // This copy keeps the old title and path through the edits below; the title test and the way
    // back after a failed commit both need them.
    const auto video = find_video(session, id);
    const fs::path current = video.file_path;
    // Stays equal to the current path unless the file really moved, which is how the catch block
    // knows whether there is a move to undo.
    fs::path stored = current;
    // Only a string counts as an edit. A field that is absent or null leaves its column alone, so
    // a body with just "program" changes nothing else.
    if (body.contains("title") && body["title"].is_string()) {
        const auto title = body["title"].get<std::string>();
        // An unchanged title skips both the path check and the rename, so sending it again works
        // even when the file would fail the check.
        if (title != video.title) {
            // The file is renamed after the title: only a file of the library may move.
            library_file_or_404(current.string(), deps.settings.media_dir, fmt::format("vidéo {}", id));
            stored = rename_video_for_title(current, title);
            // When the rename did not take place this writes the old path again, which changes
            // nothing, while the new title is still stored below.
            store::set_video_file(session, id, stored.string());
        }
        store::set_video_label(session, id, store::VideoLabel::title, title);
    }
    for (const auto& [field, label] : {std::pair{"program", store::VideoLabel::program},
                                       std::pair{"release", store::VideoLabel::release}}) {
        if (body.contains(field) && body[field].is_string()) {
            store::set_video_label(session, id, label, body[field].get<std::string>());
        }
    }
    try {
        session.commit();
    } catch (...) {
        // The row still names the old file: put it back under that name.
        if (stored != current) {
            // The inner try keeps a failed move from replacing the commit's own exception, which
            // the bare throw below passes on to the caller.
            try {
                move_file(stored, current);
            } catch (const std::exception& e) {
                log()->error("Impossible de remettre {} sous son nom {}: {}", stored.string(), current.string(),
                             e.what());
            }
        }
        throw;
    }
    // Read again after the commit, because the copy taken at the start still has the old title,
    // labels and path.
    return Response::json(video_json(find_video(session, id)));
}

Response delete_video(const LibraryRouteDeps& deps, Request& req) {
    const auto id = req.path_int("video_id");
    db::Session session(deps.engine);
    const auto video = find_video(session, id);
    const auto what = fmt::format("vidéo {}", id);
    // Both paths are checked before anything is removed: the row stays whole or goes whole.
    const auto file = library_file_or_404(video.file_path, deps.settings.media_dir, what);
    // A video without a thumbnail skips the second check; one whose thumbnail path is refused ends
    // the request here, with the video file still in place.
    std::optional<fs::path> thumb;
    if (video.thumbnail_path) thumb = library_file_or_404(*video.thumbnail_path, deps.settings.thumbnails_dir, what);
    // The helper reports a failure as text, empty when there is none. A failure is logged and the
    // deletion goes on, so a file that cannot be removed does not keep its row in the library.
    if (const auto error = remove_if_present(file); !error.empty()) {
        log()->error("Impossible de supprimer le fichier média {}: {}", file.string(), error);
    }
    if (thumb) {
        if (const auto error = remove_if_present(*thumb); !error.empty()) {
            log()->error("Impossible de supprimer la miniature {}: {}", thumb->string(), error);
        }
    }
    store::delete_video(session, id);
    session.commit();
    return Response::json({{"message", msg::VIDEO_DELETED}});
}

// Probes the file within the request, so that a failed probe can be answered directly, and hands
// only the conversion to the ffmpeg pool. The success message therefore says that the work was
// accepted, not that it succeeded.
Response manual_normalize(const LibraryRouteDeps& deps, Request& req) {
    const auto id = req.path_int("video_id");
    fs::path file;
    {
        // The inner block closes the session before the probe, which blocks until ffprobe ends and
        // needs nothing from the database.
        db::Session session(deps.engine);
        file = library_file_or_404(find_video(session, id).file_path, deps.settings.media_dir,
                                   fmt::format("vidéo {}", id));
    }
    VideoMetadata metadata;
    try {
        metadata = extract_metadata(file, deps.tools);
    } catch (const std::exception& e) {
        // The error text goes to the client, hence the pass through without_server_paths.
        throw http::HttpError(400, msg::probe_for_normalize_failed(without_server_paths(e.what())));
    }
    const auto verdict = check_compatibility(metadata, file, false);
    if (!verdict.needs_normalization) return Response::json({{"message", msg::ALREADY_COMPATIBLE}});
    // The null is the place where the watched folders put their job registry: a manual run has no
    // import job to report to.
    ImportContext ctx{deps.settings, deps.engine, nullptr, deps.tools};
    // The id, actions, metadata and context are captured by value, since the task can run after
    // this handler has returned and its locals are gone.
    deps.run_on_ffmpeg([ctx, id, actions = verdict.actions, metadata] {
        normalize_library_video(ctx, id, actions, metadata);
    });
    return Response::json({{"message", msg::NORMALIZATION_STARTED}});
}

}  // namespace

// Each handler that needs the dependencies captures its own copy, so the routes do not rely on the
// caller's object staying alive.
void add_video_routes(http::RouteGroup& group, const LibraryRouteDeps& deps) {
    using http::Field;
    using http::FieldType;
    // These names must match the keys that update_video looks up in the body.
    const http::BodySchema update_schema{{http::label_field("title"), http::label_field("program"),
                                          http::label_field("release")}};
    group.post("/api/videos/upload", [deps](Request& r) { return upload_video(deps, r); },
               {.body = http::BodyKind::multipart});
    group.get("/api/videos", [deps](Request& r) { return list_videos_route(deps, r); });
    group.get("/api/videos/programs", [deps](Request&) {
        db::Session session(deps.engine);
        return Response::json(json(sorted_programs(session)));
    });
    group.get("/api/videos/{video_id:int}", [deps](Request& r) {
        db::Session session(deps.engine);
        return Response::json(video_json(find_video(session, r.path_int("video_id"))));
    });
    group.put("/api/videos/{video_id:int}", [deps](Request& r) { return update_video(deps, r); },
              {.body = http::BodyKind::json, .schema = update_schema});
    group.del("/api/videos/{video_id:int}", [deps](Request& r) { return delete_video(deps, r); });
    group.post("/api/videos/{video_id:int}/normalize", [deps](Request& r) { return manual_normalize(deps, r); });
}

}  // namespace zorvel::media
