/*
 * Receives course uploads and leaves the slow import to the I/O pool. Both entry points check the
 * form, take over the spooled files, create a job, queue a task and return the job id without
 * waiting. The task captures paths and fields instead of the request, because it may run after the
 * request is finished.
 */
#include "media/audio/course_uploads.hpp"

#include "media/audio/audio_messages.hpp"
#include "media/audio/course_importer.hpp"
#include "media/audio/track_names.hpp"
#include "media/library_files.hpp"
#include "media/random_id.hpp"
#include "media/upload_spool.hpp"
#include "media/work_folders.hpp"
#include "platform/http/label_text.hpp"
#include "platform/http/validation.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.audio"); }

// The course fields of the form. Missing required parts answer 422 and a blank title 400, all
// before anything is taken over from the spool, so a refused upload leaves nothing behind.
CourseFields course_fields(const http::Request& req, std::string_view file_field) {
    // Issues are collected before throwing, so a form that lacks both the file and the title gets
    // both reported in one answer.
    std::vector<http::ValidationIssue> issues;
    if (!req.file(file_field)) issues.push_back({"missing", {"body", std::string(file_field)}, "Field required", nullptr});
    const auto title = req.form_value("title");
    if (!title) issues.push_back({"missing", {"body", "title"}, "Field required", nullptr});
    if (!issues.empty()) throw http::ValidationError(std::move(issues));
    // A field that was not sent gives none, which the importer later replaces with a guess from
    // the title.
    const auto label = [&req](std::string_view name) -> std::optional<std::string> {
        if (auto value = req.form_value(name)) return http::bounded_label(*value);
        return std::nullopt;
    };
    // The title is trimmed, so one made only of spaces becomes empty and is refused below. Program
    // and release are bounded but not trimmed.
    CourseFields fields{trim_white_space(http::bounded_label(*title)), label("program"), label("release")};
    if (fields.title.empty()) throw http::HttpError(400, std::string(audio_messages::TITLE_REQUIRED));
    return fields;
}


}  // namespace

std::string queue_course_files_upload(const AudioRouteDeps& deps, http::Request& req) {
    auto fields = course_fields(req, "files");
    // Each file keeps its client name only as text: on disk it gets a numbered name, so that two
    // files sent with the same name are two tracks.
    const fs::path dir = deps.settings.temp_dir() / (std::string(work_folders::COURSE_UPLOAD) + random_hex_id());
    std::vector<TrackSource> tracks;
    try {
        fs::create_directories(dir);
        for (const auto& part : req.files) {
            if (part->field() != "files") continue;
            const auto name = client_base_name(part->filename());
            // The number is the count of files already taken, padded to four digits: the first
            // file is 0000 and the third 0002, each with an extension derived from the client's
            // name.
            const fs::path target = dir / (fmt::format("{:04}", tracks.size()) + safe_extension(name));
            // After the release this function is responsible for the spooled file, so a failed
            // move has to delete it before the error goes on.
            const auto spooled = part->release();
            try {
                move_file(spooled, target);
            } catch (...) {
                remove_if_present(spooled);
                throw;
            }
            tracks.push_back({target, name});
        }
    } catch (const std::exception& e) {
        // Removing the folder also removes the files moved before the failure. No job exists yet
        // at this point, so none is left unfinished.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        log()->error("Erreur lors de la réception de l'upload du cours audio: {}", e.what());
        throw http::HttpError(400, std::string(e.what()));
    }
    const auto job_id = deps.jobs.create_job("audio", fields.title, fields.title);
    // The copy of deps holds references to the settings and the job registry, so both have to
    // outlive the queued task. The context is built inside the task, where its pointer to the
    // registry is taken from that copy.
    deps.run_on_io([deps, job_id, dir, tracks = std::move(tracks), fields = std::move(fields)] {
        const ImportContext ctx{deps.settings, deps.engine, &deps.jobs, deps.tools};
        run_import_job(
            deps.jobs, job_id, "Erreur lors de l'upload du cours audio",
            [&] { return std::optional(import_audio_course_from_files(ctx, tracks, fields, job_id)); }, dir);
    });
    return job_id;
}

std::string queue_course_zip_upload(const AudioRouteDeps& deps, http::Request& req) {
    auto fields = course_fields(req, "file");
    auto upload = take_upload(req, "Erreur lors de la réception de l'upload ZIP du cours audio");
    const auto job_id = deps.jobs.create_job("audio", fields.title, fields.title);
    // Only the archive's path travels with the task. The import's workspace deletes the file when
    // it ends, so nothing else may rely on the archive afterwards.
    deps.run_on_io([deps, job_id, archive = upload.path, fields = std::move(fields)] {
        const ImportContext ctx{deps.settings, deps.engine, &deps.jobs, deps.tools};
        run_import_job(
            deps.jobs, job_id, "Erreur lors de l'upload ZIP du cours audio",
            [&] { return std::optional(import_audio_course_from_zip(ctx, archive, fields, job_id)); }, archive);
    });
    return job_id;
}

}  // namespace zorvel::media
