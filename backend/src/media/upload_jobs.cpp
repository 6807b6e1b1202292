/*
 * Carries an accepted video or background upload from the request to its finished import job. The
 * job is registered before the work is queued, so the caller has an id to follow at once. The
 * queued work then imports the spooled file, writes the user's labels over the imported ones and
 * closes the job. From then on the job's stage is the only channel back to the user, as the
 * request has already been answered.
 */
#include "media/upload_jobs.hpp"

#include "core/db/enums.hpp"
#include "core/db/session.hpp"
#include "core/store/background_store.hpp"
#include "core/store/video_store.hpp"
#include "media/background_importer.hpp"
#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/video_importer.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace {

auto log() { return logging::get("zorvel.importer"); }

// Applies the non-empty form fields to the imported row; the file keeps its name.
void apply_overrides(const ImportContext& ctx, UploadKind kind, std::int64_t id, const UploadOverrides& o) {
    // Opened after the importer has returned, since the row must exist before its labels can be
    // replaced. One commit covers every label written here.
    db::Session session(ctx.engine);
    if (kind == UploadKind::video) {
        if (o.title) store::set_video_label(session, id, store::VideoLabel::title, *o.title);
        if (o.program) store::set_video_label(session, id, store::VideoLabel::program, *o.program);
        if (o.release) store::set_video_label(session, id, store::VideoLabel::release, *o.release);
    } else if (o.title) {
        store::set_background_title(session, id, *o.title);
    }
    session.commit();
}

}  // namespace

void run_upload_import(const ImportContext& ctx, UploadKind kind, const std::string& job_id,
                       const SpooledUpload& upload, const UploadOverrides& overrides) {
    const bool video = kind == UploadKind::video;
    try {
        const auto id = video ? import_video(ctx, upload.path, upload.filename, db::import_source::upload, job_id).id
                              : import_background(ctx, upload.path, upload.filename, db::import_source::upload, job_id).id;
        // Runs before the job is marked done, so whoever sees "done" also finds the final labels.
        // A failure here ends the job in error like a failed import.
        apply_overrides(ctx, kind, id, overrides);
        // The registry pointer is optional: without one the import still runs, but no stage is
        // recorded.
        if (ctx.jobs) ctx.jobs->update_job(job_id, {.stage = "done", .result_id = id});
    } catch (const std::exception& e) {
        log()->error("Erreur lors de l'upload et de l'import {} (job {}): {}", video ? "de la vidéo" : "du fond animé",
                     job_id, e.what());
        // Nothing will ever read the spooled copy again: the user still has the original.
        remove_if_present(upload.path);
        if (ctx.jobs) ctx.jobs->update_job(job_id, {.stage = "error", .error = std::string(e.what())});
    }
}

std::string queue_upload_import(const LibraryRouteDeps& deps, UploadKind kind, SpooledUpload upload,
                                UploadOverrides overrides) {
    // The user's title wins; otherwise the job is shown under the file name without its extension.
    // Both this and create_job read `upload` before it is moved into the lambda below.
    std::string title = overrides.title.value_or(strip_extension(upload.filename));
    const auto job_id = deps.jobs.create_job(kind == UploadKind::video ? "video" : "background", upload.filename,
                                             std::move(title));
    if (kind == UploadKind::background) overrides.program = overrides.release = std::nullopt;
    ImportContext ctx{deps.settings, deps.engine, &deps.jobs, deps.tools};
    // Everything is captured by value because the request is over when this runs. The context
    // still points to the job registry, which must outlive the queue.
    deps.run_on_ffmpeg([ctx, kind, job_id, upload = std::move(upload), overrides = std::move(overrides)] {
        run_upload_import(ctx, kind, job_id, upload, overrides);
    });
    return job_id;
}

}  // namespace zorvel::media
