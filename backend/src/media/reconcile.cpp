/*
 * Compares the media folders with the database at start-up and clears what interrupted imports
 * left on disk. The paths named by rows are loaded first, then each library folder is walked
 * against its own set, then the upload spool is emptied by file name alone, and last the audio
 * leftovers are cleared. All steps write into one report. It has to run before new uploads or
 * imports begin, because it cannot tell a file in use from an abandoned one.
 */
#include "media/reconcile.hpp"

#include "core/db/session.hpp"
#include "core/store/background_store.hpp"
#include "core/store/video_store.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

// A missing directory is passed over silently. Files are matched by the exact text of their path,
// so `known` must spell the directory as the settings do: "media/a.mp4" does not match
// "/srv/media/a.mp4".
void reconcile_directory(const fs::path& dir, const std::set<std::string>& known, ReconcileReport& report) {
    const auto log = logging::get("zorvel.importer");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        // A separate error code per entry, so one unreadable entry is skipped without being
        // reported as a failure of the whole walk.
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec)) continue;
        const auto path = entry.path();
        // The prefix is tested before the known paths, so a row naming such a file does not
        // protect it: a finished library file must never start with "temp_".
        if (path.filename().string().starts_with("temp_")) {
            std::error_code remove_ec;
            fs::remove(path, remove_ec);
            if (remove_ec) {
                log->error("Impossible de nettoyer le fichier temporaire orphelin {}: {}", path.string(),
                           remove_ec.message());
            } else {
                log->warn("Fichier temporaire orphelin nettoyé au démarrage : {}", path.string());
                report.removed_temporaries.push_back(path);
            }
        } else if (!known.contains(path.string())) {
            log->warn("Fichier orphelin détecté (aucune ligne en base ne le référence) : {} — probablement laissé "
                      "par un arrêt brutal du service pendant un import. À vérifier/nettoyer manuellement.",
                      path.string());
            report.orphans.push_back(path);
        }
    }
    if (ec) log->error("Impossible de parcourir {}: {}", dir.string(), ec.message());
}

// The names the server and the upload routes give spooled files ("upload-XXXXXX" while it arrives,
// "upload_<32 hex><ext>" once taken over): the directory sits beside the videos, wherever the
// configuration put them, and may hold files that are not ours.
bool is_spool_name(const std::string& name) {
    // Seven characters of prefix plus six generated ones make 13.
    if (name.starts_with("upload-")) return name.size() == 13;
    // Seven characters of prefix plus 32 digits make 39. Whatever follows is accepted unchecked as
    // the extension, and the length test keeps the range below inside the string.
    if (!name.starts_with("upload_") || name.size() < 39) return false;
    return std::all_of(name.begin() + 7, name.begin() + 39, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

void clear_spool(const fs::path& dir, ReconcileReport& report) {
    const auto log = logging::get("zorvel.importer");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec) || !is_spool_name(entry.path().filename().string())) continue;
        std::error_code remove_ec;
        // Read before the removal, since the log line needs the size of a file that is then gone.
        const auto size = entry.file_size(type_ec);
        fs::remove(entry.path(), remove_ec);
        if (remove_ec) {
            log->error("Impossible de supprimer le fichier d'envoi abandonné {}: {}", entry.path().string(),
                       remove_ec.message());
        } else {
            log->warn("Fichier d'envoi abandonné supprimé au démarrage : {} ({} octets)", entry.path().string(), size);
            report.removed_spool.push_back(entry.path());
        }
    }
    if (ec) log->error("Impossible de parcourir {}: {}", dir.string(), ec.message());
}

}  // namespace

ReconcileReport reconcile_orphaned_media(const config::Settings& settings, const std::shared_ptr<db::Engine>& engine) {
    std::set<std::string> videos, backgrounds;
    {
        // The block ends this session before the folders are walked, so none is held open during
        // slow disk work.
        db::Session session(engine);
        videos = store::video_file_paths(session);
        backgrounds = store::background_file_paths(session);
    }
    ReconcileReport report;
    reconcile_directory(settings.media_dir, videos, report);
    reconcile_directory(settings.backgrounds_dir, backgrounds, report);
    clear_spool(settings.temp_dir(), report);
    db::Session session(engine);
    report.audio_imports = clear_import_leftovers(settings, session);
    return report;
}

}  // namespace zorvel::media
