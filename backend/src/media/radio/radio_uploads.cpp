/*
 * Moves the uploaded files of a radio request into a folder of their own and runs their import as
 * a background job. Spooling happens inside the request and can refuse it, while the queued import
 * reports through the job registry under the returned id. The spool folder can be handed over as
 * the leftovers, which ties its removal to the end of the job.
 */
#include "media/radio/radio_uploads.hpp"

#include "media/library_files.hpp"
#include "media/random_id.hpp"
#include "media/upload_spool.hpp"
#include "media/work_folders.hpp"
#include "platform/http/validation.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.radio"); }


}  // namespace

SpooledFiles spool_file_parts(const RadioRouteDeps& deps, http::Request& req, std::string_view field,
                              std::string_view failure_line) {
    // Checked before the try block, so a missing field keeps its validation answer instead of
    // becoming a 400, and no folder is created for it.
    if (!req.file(field)) throw http::ValidationError({{"missing", {"body", std::string(field)}, "Field required", nullptr}});
    SpooledFiles out{deps.settings.temp_dir() / (std::string(work_folders::RADIO_UPLOAD) + random_hex_id()), {}};
    try {
        fs::create_directories(out.dir);
        for (const auto& part : req.files) {
            if (part->field() != field) continue;
            const auto name = client_base_name(part->filename());
            // The count of sources so far is the prefix: a third part named "Song.MP3" becomes
            // "0002.mp3".
            const fs::path target = out.dir / (fmt::format("{:04}", out.sources.size()) + safe_extension(name));
            const auto spooled = part->release();
            // Once released, the part's file is ours to delete, and it still lies outside out.dir,
            // so the outer cleanup would miss it.
            try {
                move_file(spooled, target);
            } catch (...) {
                remove_if_present(spooled);
                throw;
            }
            out.sources.push_back({target, name});
        }
    } catch (const std::exception& e) {
        std::error_code ignored;
        fs::remove_all(out.dir, ignored);
        log()->error("{}: {}", failure_line, e.what());
        throw http::HttpError(400, std::string(e.what()));
    }
    return out;
}

std::string queue_radio_import(const RadioRouteDeps& deps, std::string kind, std::string filename,
                               std::optional<std::string> title, std::string failure_line, RadioImport import,
                               fs::path leftovers) {
    const auto job_id = deps.jobs.create_job(std::move(kind), std::move(filename), std::move(title));
    // The lambda outlives the request, hence the copy of deps; its settings and jobs members stay
    // references and must outlive the queued work.
    deps.run_on_io([deps, job_id, failure_line = std::move(failure_line), import = std::move(import),
                    leftovers = std::move(leftovers)] {
        const ImportContext ctx{deps.settings, deps.engine, &deps.jobs, deps.tools};
        run_import_job(
            deps.jobs, job_id, failure_line + " échoué",
            [&] { return import(ctx, job_id); },
            leftovers);
    });
    return job_id;
}

}  // namespace zorvel::media
