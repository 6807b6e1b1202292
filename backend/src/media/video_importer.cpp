#include "media/video_importer.hpp"

#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/store/video_store.hpp"
#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/video_placement.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.importer"); }

store::Video save_video(const ImportContext& ctx, const PlacedVideo& placed, std::string_view name,
                        std::string_view source) {
    db::Session session(ctx.engine);
    const std::string title = derive_title(name);
    std::vector<fs::path> files{placed.file};
    if (placed.thumbnail) files.push_back(*placed.thumbnail);
    const auto id = save_library_row(
        session,
        [&](db::Session& s) {
            const auto& m = placed.metadata;
            const auto id = store::insert_video(
                s, {.file_path = placed.file.string(),
                    .title = title,
                    .program = guess_program(title),
                    .release = guess_release(title),
                    .duration_seconds = m.duration_seconds,
                    .width = m.width,
                    .height = m.height,
                    .codec = m.codec,
                    .thumbnail_path = placed.thumbnail ? std::optional(placed.thumbnail->string()) : std::nullopt,
                    .source = std::string(source)});
            s.commit();
            return id;
        },
        files, fmt::format("Erreur DB lors de l'enregistrement de {}", name));
    log()->info("Vidéo indexée avec succès dans la base : {} (ID: {})", title, id);
    db::log_activity(session, "video_imported",
                     title + (is_watched_source(source) ? " (dossier surveillé)" : " (téléversement)"));
    return *store::find_video(session, id);
}

}  // namespace

store::Video import_video(const ImportContext& ctx, const fs::path& src_path, std::string_view original_filename,
                     std::string_view source, std::string_view job_id) {
    settle_if_watched(ctx, src_path, original_filename, source);
    auto probed = probe_for_import(ctx, src_path, original_filename, job_id, false);
    try {
        const auto placed = place_video(ctx, src_path, original_filename, std::move(probed),
                                        {fs::path(ctx.settings.media_dir), "video_", true}, job_id);
        ctx.report(job_id, "saving");
        return save_video(ctx, placed, original_filename, source);
    } catch (const std::exception& e) {
        log()->error("Erreur lors de l'importation de {}: {}", original_filename, e.what());
        // A dropped file that could not be imported would be picked up again and again.
        if (is_watched_source(source)) remove_if_present(src_path);
        throw;
    }
}

}  // namespace zorvel::media
