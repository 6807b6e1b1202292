#include "media/video_normalization.hpp"

#include "core/config/library_paths.hpp"
#include "core/db/session.hpp"
#include "core/store/video_store.hpp"
#include "media/library_files.hpp"
#include "media/normalize.hpp"
#include "media/random_id.hpp"
#include "media/thumbnail.hpp"
#include "media/video_probe.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

void normalize_library_video(const ImportContext& ctx, std::int64_t video_id,
                             const std::vector<NormalizationAction>& actions, const VideoMetadata& metadata) {
    const auto log = logging::get("zorvel.videos");
    fs::path recorded, temp, output;
    std::optional<fs::path> thumbnail;
    bool moved = false;
    try {
        db::Session session(ctx.engine);
        const auto video = store::find_video(session, video_id);
        if (!video) return;
        const auto what = fmt::format("vidéo {}", video_id);
        const auto file = config::library_file(video->file_path, ctx.settings.media_dir, what);
        if (!file) return;
        recorded = *file;
        const std::string id = random_hex_id();
        temp = recorded.parent_path() / ("temp_" + id + "_" + recorded.filename().string());
        output = recorded.parent_path() / ("video_" + id + "_" + recorded.stem().string() + ".mp4");
        move_file(recorded, temp);
        moved = true;
        normalize_video(temp, output, actions, metadata, ctx.tools);
        const auto fresh = extract_metadata(output, ctx.tools);

        try {
            thumbnail = generate_thumbnail(output, ctx.settings.thumbnails_dir, fresh.duration_seconds, ctx.tools);
        } catch (const std::exception& e) {
            log->error("Miniature post-normalisation échouée: {}", e.what());
        }
        const bool kept = store::replace_video_media(
            session, video_id,
            {.file_path = output.string(),
             .duration_seconds = fresh.duration_seconds,
             .width = fresh.width,
             .height = fresh.height,
             .codec = fresh.codec,
             .thumbnail_path = thumbnail ? std::optional(thumbnail->string()) : std::nullopt});
        session.commit();
        if (!kept) {
            // Deleted while converting: neither version belongs to anything any more.
            log->warn("Vidéo ID {} supprimée pendant sa normalisation : fichiers abandonnés", video_id);
            remove_if_present(output);
            remove_if_present(temp);
            if (thumbnail) remove_if_present(*thumbnail);
            return;
        }
        // The old thumbnail goes only once the row names the new one.
        if (const auto& old_thumb = video->thumbnail_path) {
            if (const auto inside = config::library_file(*old_thumb, ctx.settings.thumbnails_dir, what))
                remove_if_present(*inside);
        }
        log->info("Vidéo ID {} normalisée avec succès en tâche de fond.", video_id);
        remove_if_present(temp);
    } catch (const std::exception& e) {
        log->error("Erreur lors de la normalisation en tâche de fond de la vidéo {}: {}", video_id, e.what());
        if (!output.empty()) remove_if_present(output);
        if (thumbnail) remove_if_present(*thumbnail);
        if (moved) {
            // The row still names the recorded path: the original goes back there.
            try {
                move_file(temp, recorded);
            } catch (const std::exception& restore) {
                log->error("Impossible de remettre {} à sa place {}: {}", temp.string(), recorded.string(),
                           restore.what());
            }
        }
    }
}

}  // namespace zorvel::media
