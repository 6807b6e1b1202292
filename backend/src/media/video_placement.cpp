#include "media/video_placement.hpp"

#include "core/db/enums.hpp"
#include "media/file_names.hpp"
#include "media/library_files.hpp"
#include "media/library_messages.hpp"
#include "media/media_error.hpp"
#include "media/normalize.hpp"
#include "media/random_id.hpp"
#include "media/thumbnail.hpp"
#include "media/video_probe.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {
auto log() { return logging::get("zorvel.importer"); }

// True when the volume of `dir` has less room left than `source` takes: a conversion of it (which
// writes about as much) cannot have fitted.
bool too_little_space(const fs::path& dir, const fs::path& source) {
    std::error_code space_error, size_error;
    const auto room = fs::space(dir, space_error).available;
    const auto needed = fs::file_size(source, size_error);
    return !space_error && !size_error && room < needed;
}

}  // namespace

bool is_watched_source(std::string_view source) { return source == db::import_source::watched_folder; }

void settle_if_watched(const ImportContext& ctx, const fs::path& src, std::string_view name, std::string_view source) {
    if (is_watched_source(source) && !ctx.watched_file_settled &&
        !wait_for_file_to_copy(src, ctx.settle_stable_secs, ctx.settle_timeout_secs)) {
        throw MediaError(library_messages::not_settled(name));
    }
}

ProbedVideo probe_for_import(const ImportContext& ctx, const fs::path& src, std::string_view name,
                             std::string_view job_id, bool strict_video_codec) {
    ctx.report(job_id, "probing");
    ProbedVideo probed;
    probed.metadata = extract_metadata(src, ctx.tools);
    if (probed.metadata.is_drm) {
        std::error_code ec;
        if (fs::exists(src, ec)) {
            if (const auto error = remove_if_present(src); !error.empty()) {
                log()->error("Impossible de supprimer le fichier DRM {}: {}", src.string(), error);
            }
        }
        throw MediaError(library_messages::drm_refused(name));
    }
    // Imported as a class or a background, sound alone would play as a black screen.
    if (!probed.metadata.has_picture) throw MediaError(library_messages::no_picture(name));
    probed.verdict = check_compatibility(probed.metadata, src, strict_video_codec);
    return probed;
}

std::string actions_text(const std::vector<NormalizationAction>& actions) {
    std::string text = "[";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        text += (i ? ", '" : "'") + std::string(action_name(actions[i])) + "'";
    }
    return text + "]";
}

std::optional<fs::path> thumbnail_or_log(const ImportContext& ctx, const fs::path& video,
                                         std::optional<double> duration) {
    try {
        return generate_thumbnail(video, ctx.settings.thumbnails_dir, duration, ctx.tools);
    } catch (const std::exception& e) {
        log()->error("Échec de la génération de miniature pour {}: {}", video.string(), e.what());
        return std::nullopt;
    }
}

PlacedVideo place_video(const ImportContext& ctx, const fs::path& src, std::string_view name, ProbedVideo probed,
                        const PlacementTarget& target, std::string_view job_id) {
    const std::string hex = random_hex_id();
    const std::string clean = clean_file_name(name);
    fs::create_directories(target.dir);
    fs::create_directories(ctx.settings.thumbnails_dir);

    PlacedVideo placed;
    if (probed.verdict.needs_normalization) {
        ctx.report(job_id, "normalizing");
        const auto temp = target.dir / ("temp_" + hex + "_" + clean);
        const auto final_path = target.dir / (target.prefix + hex + "_" + clean_file_stem(name) + ".mp4");
        // ffmpeg writes under the reserved prefix and the finished file is renamed into place: a
        // power cut or a kill in the middle of a conversion then leaves only "temp_" files, which the
        // next start deletes, never a truncated video that looks finished.
        const auto converting = target.dir / ("temp_" + hex + "_out_" + clean_file_stem(name) + ".mp4");
        move_file(src, temp);
        if (target.log_moves) {
            log()->info("Déplacement de {} vers {} pour normalisation", src.string(), temp.string());
            log()->info("Normalisation de {} vers {} via actions: {}", temp.string(), final_path.string(),
                        actions_text(probed.verdict.actions));
        }
        // Nothing names a half-written output: leaving it would only make an orphan.
        const auto discard = [&] {
            remove_if_present(converting);
            remove_if_present(final_path);
            remove_if_present(temp);
        };
        try {
            normalize_video(temp, converting, probed.verdict.actions, probed.metadata, ctx.tools,
                            [&](const ConversionProgress& reading) {
                                if (ctx.jobs) ctx.jobs->update_job(job_id, {.progress = reading});
                            });
            placed.metadata = extract_metadata(converting, ctx.tools);
            fs::rename(converting, final_path);
        } catch (const std::exception& e) {
            // A full volume shows as whatever ffmpeg or the probe of its truncated output says; the
            // user is told the cause instead, judged before the partial output gives its space back.
            const bool volume_full = too_little_space(target.dir, temp);
            discard();
            if (!volume_full) throw;
            log()->error("Conversion de {} impossible, volume plein : {}", temp.string(), e.what());
            throw MediaError(library_messages::no_space_to_convert(name));
        } catch (...) {
            discard();
            throw;
        }
        remove_if_present(temp);
        placed.file = final_path;
    } else {
        ctx.report(job_id, "copying");
        const auto destination = target.dir / (target.prefix + hex + "_" + clean);
        if (target.log_moves) log()->info("Déplacement direct de {} vers {}", src.string(), destination.string());
        move_file(src, destination);
        placed.file = destination;
        placed.metadata = probed.metadata;
    }
    ctx.report(job_id, "thumbnail");
    placed.thumbnail = thumbnail_or_log(ctx, placed.file, placed.metadata.duration_seconds);
    return placed;
}

std::int64_t save_library_row(db::Session& session, const std::function<std::int64_t(db::Session&)>& insert,
                              const std::vector<fs::path>& files_on_failure, std::string_view db_error_line) {
    try {
        return insert(session);
    } catch (const std::exception& e) {
        session.rollback();
        log()->error("{}: {}", db_error_line, e.what());
        for (const auto& file : files_on_failure) remove_if_present(file);
        throw;
    }
}

}  // namespace zorvel::media
