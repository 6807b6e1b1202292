/*
 * Brings a still image or a video from its source path into the backgrounds directory and writes
 * its table row. import_background first settles a watched source, then branches: images are
 * verified, moved and thumbnailed here, everything else goes through probe_for_import and
 * place_video. Both branches end in save_background, which must run only once the files are in
 * their final place.
 */
#include "media/background_importer.hpp"

#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "core/store/background_store.hpp"
#include "core/streaming/media_stream.hpp"
#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/library_messages.hpp"
#include "media/media_error.hpp"
#include "media/random_id.hpp"
#include "media/video_placement.hpp"
#include "platform/images/image_tool.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.importer"); }

// Inserts the row (file and thumbnail are in place), then logs and records the activity.
store::Background save_background(const ImportContext& ctx, const fs::path& file,
                                  const std::optional<fs::path>& thumbnail, std::optional<double> duration,
                                  std::string_view name, std::string_view success_line) {
    db::Session session(ctx.engine);
    const std::string title = derive_title(name);
    std::vector<fs::path> files{file};
    if (thumbnail) files.push_back(*thumbnail);
    const auto id = save_library_row(
        session,
        [&](db::Session& s) {
            // The insert commits inside the callback, so the row is stored before the log line and
            // the activity entry mention its ID.
            const auto id = store::insert_background(
                s, {.file_path = file.string(),
                    .title = title,
                    .duration_seconds = duration,
                    .thumbnail_path = thumbnail ? std::optional(thumbnail->string()) : std::nullopt});
            s.commit();
            return id;
        },
        files, fmt::format("Erreur DB lors de l'enregistrement du fond {}", name));
    log()->info("{} : {} (ID: {})", success_line, title, id);
    db::log_activity(session, "background_imported", title);
    // The row is read back under its new ID so that the caller gets it as stored; the dereference
    // relies on that row still being there.
    return *store::find_background(session, id);
}

store::Background import_background_image(const ImportContext& ctx, const fs::path& src, std::string_view name,
                                          std::string_view job_id) {
    ctx.report(job_id, "probing");
    const fs::path dir = ctx.settings.backgrounds_dir;
    fs::create_directories(dir);
    fs::create_directories(ctx.settings.thumbnails_dir);
    // Verification comes before the move, so an image that fails it is refused while the source is
    // still at its own path.
    try {
        (void)images::verify_image(src);
    } catch (const images::ImageError& e) {
        throw MediaError(library_messages::invalid_image(name, e.what()));
    }

    // The source's extension is one of the image extensions (that is how this path was chosen),
    // so the disk name never takes anything else from the outside.
    const std::string hex = random_hex_id();
    const auto file = dir / ("bg_" + hex + lower_extension(src.string()));
    move_file(src, file);

    ctx.report(job_id, "thumbnail");
    // The thumbnail shares the random part of the image name: "Sea.PNG" becomes "bg_<hex>.png"
    // with "thumb_<hex>.jpg" beside it in the thumbnails directory.
    std::optional<fs::path> thumbnail = fs::path(ctx.settings.thumbnails_dir) / ("thumb_" + hex + ".jpg");
    try {
        images::write_resized_image(file, *thumbnail, {.max_width = 640, .max_height = 360});
    } catch (const std::exception& e) {
        log()->error("Échec de la génération de miniature pour {}: {}", file.string(), e.what());
        // A failed thumbnail does not fail the import: the emptied optional makes save_background
        // store the row without a thumbnail path.
        thumbnail.reset();
    }

    ctx.report(job_id, "saving");
    return save_background(ctx, file, thumbnail, std::nullopt, name, "Fond animé (image) indexé avec succès");
}

}  // namespace

store::Background import_background(const ImportContext& ctx, const fs::path& src_path,
                                    std::string_view original_filename, std::string_view source,
                                    std::string_view job_id) {
    settle_if_watched(ctx, src_path, original_filename, source);
    if (core::is_image_background(src_path)) return import_background_image(ctx, src_path, original_filename, job_id);

    // The probe stays outside the try block, so the cleanup below covers only placing and saving.
    auto probed = probe_for_import(ctx, src_path, original_filename, job_id, true);
    try {
        const auto placed = place_video(ctx, src_path, original_filename, std::move(probed),
                                        {fs::path(ctx.settings.backgrounds_dir), "bg_", false}, job_id);
        ctx.report(job_id, "saving");
        return save_background(ctx, placed.file, placed.thumbnail, placed.metadata.duration_seconds,
                               original_filename, "Fond animé indexé avec succès");
    } catch (const std::exception& e) {
        log()->error("Erreur lors de l'importation du fond animé {}: {}", original_filename, e.what());
        // A watched source is removed before the error is passed on; a file from another source is
        // left alone here. The removal tolerates a source that placing has already moved away.
        if (is_watched_source(source)) remove_if_present(src_path);
        throw;
    }
}

}  // namespace zorvel::media
