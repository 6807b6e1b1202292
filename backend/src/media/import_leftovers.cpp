#include "media/import_leftovers.hpp"

#include "core/store/announcement_store.hpp"
#include "core/store/audio_course_store.hpp"
#include "core/store/radio_playlist_store.hpp"
#include "core/store/radio_track_store.hpp"
#include "media/file_names.hpp"
#include "media/work_folders.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.importer"); }

// Names the library lines show at most; the counts say the rest.
constexpr std::size_t NAMES_SHOWN = 20;

// Rows are matched on the last component of their path: the generated names are unique, and a
// library whose folder was moved or renamed keeps its files.
std::set<std::string> file_names(const std::vector<std::string>& paths, std::set<std::string> names = {}) {
    for (const auto& path : paths) names.insert(fs::path(path).filename().string());
    return names;
}

enum class Kind { file, folder, other };

Kind kind_of(const fs::directory_entry& entry) {
    std::error_code ec;
    // Links are never followed: what one points to is not ours to judge.
    const auto status = entry.symlink_status(ec);
    if (ec) return Kind::other;
    if (fs::is_regular_file(status)) return Kind::file;
    if (fs::is_directory(status)) return Kind::folder;
    return Kind::other;
}

std::uintmax_t size_of(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        const auto size = fs::file_size(path, ec);
        return ec ? 0 : size;
    }
    std::uintmax_t total = 0;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec)) total += it->file_size(size_ec);
    }
    return total;
}

class Sweep {
public:
    explicit Sweep(LeftoverReport& report) : report_(report) {}

    void remove(const fs::path& path, std::vector<fs::path>& into) {
        const auto size = size_of(path);
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) {
            log()->error("Impossible de supprimer {} laissé par un import interrompu : {}", path.string(), ec.message());
            return;
        }
        into.push_back(path);
        report_.bytes += size;
    }

    /// The "temp_" files and the generated files no row names, directly inside `dir`.
    void library_files(const fs::path& dir, std::string_view prefix, std::optional<std::string_view> extension,
                       const std::set<std::string>& known) {
        for_each_entry(dir, [&](const fs::directory_entry& entry) {
            if (kind_of(entry) != Kind::file) return;
            const auto name = entry.path().filename().string();
            if (name.starts_with(TEMP_PREFIX)) {
                remove(entry.path(), report_.unfinished);
            } else if (is_generated_name(name, prefix, extension) && !known.contains(name)) {
                orphan(entry.path());
            }
        });
    }

    /// Course folders being built, and course folders no track row points into.
    void course_folders(const fs::path& dir, const std::set<std::string>& known_folders) {
        const auto course = std::string_view("course_");
        const auto building = temp_name(course);
        for_each_entry(dir, [&](const fs::directory_entry& entry) {
            if (kind_of(entry) != Kind::folder) return;
            const auto name = entry.path().filename().string();
            if (is_generated_name(name, building, "")) {
                remove(entry.path(), report_.unfinished);
            } else if (is_generated_name(name, course, "") && !known_folders.contains(name)) {
                // Only a folder that holds nothing but track files is ours to remove whole.
                if (holds_only_tracks(entry.path())) orphan(entry.path());
            }
        });
    }

    /// The folders and files the imports work in inside the temporary directory.
    void work_files(const fs::path& dir) {
        for_each_entry(dir, [&](const fs::directory_entry& entry) {
            const auto name = entry.path().filename().string();
            const auto kind = kind_of(entry);
            const bool work_folder = kind == Kind::folder && (is_generated_name(name, work_folders::RADIO_ARCHIVE, "") ||
                                                             is_generated_name(name, work_folders::COURSE_ARCHIVE, "") ||
                                                             is_generated_name(name, work_folders::RADIO_UPLOAD, "") ||
                                                             is_generated_name(name, work_folders::COURSE_UPLOAD, ""));
            const bool work_file = kind == Kind::file && is_generated_name(name, work_folders::COVER_EXTRACT, ".jpg");
            if (work_folder || work_file) remove(entry.path(), report_.work);
        });
    }

private:
    template <typename Visit>
    void for_each_entry(const fs::path& dir, Visit visit) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return;
        // The listing is taken first: entries are removed while going through it.
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
        if (ec) log()->error("Impossible de parcourir {}: {}", dir.string(), ec.message());
        for (const auto& entry : entries) visit(entry);
    }

    // A generated file that no row names is reported, never deleted, as for videos: imports now
    // place their files under temp_ names until the commit, so such a file is not one a cut-off
    // import left, but one a database replaced by an older backup no longer names, and deleting it
    // could not be undone.
    void orphan(const fs::path& path) { report_.kept.push_back(path); }

    static bool holds_only_tracks(const fs::path& folder) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (kind_of(*it) != Kind::file || !is_generated_name(it->path().filename().string(), "track_")) return false;
        }
        return !ec;
    }

    LeftoverReport& report_;
};

// "radio/track_….mp3, audio/course_…" and, past NAMES_SHOWN, how many more.
std::string names_text(const std::vector<fs::path>& groups) {
    std::string text;
    for (std::size_t i = 0; i < groups.size() && i < NAMES_SHOWN; ++i) {
        if (i) text += ", ";
        text += (groups[i].parent_path().filename() / groups[i].filename()).string();
    }
    if (groups.size() > NAMES_SHOWN) text += fmt::format(" … et {} autre(s)", groups.size() - NAMES_SHOWN);
    return text;
}

void log_report(const LeftoverReport& r) {
    if (!r.empty()) {
        std::vector<fs::path> all(r.unfinished);
        all.insert(all.end(), r.work.begin(), r.work.end());
        log()->warn("Restes d'imports interrompus par un arrêt brutal supprimés au démarrage : {} fichier(s) ou "
                    "dossier(s) inachevé(s), {} dossier(s) ou fichier(s) de travail ({:.1f} Mo libérés) : {}",
                    r.unfinished.size(), r.work.size(), static_cast<double>(r.bytes) / 1e6,
                    names_text(all));
    }
    if (!r.kept.empty()) {
        log()->warn("{} fichier(s) de la bibliothèque sans ligne en base conservé(s) : à vérifier/nettoyer "
                    "manuellement : {}",
                    r.kept.size(), names_text(r.kept));
    }
}

}  // namespace

LeftoverReport clear_import_leftovers(const config::Settings& settings, db::Session& session) {
    const auto tracks = file_names(store::radio_track_file_paths(session));
    const auto covers =
        file_names(store::radio_playlist_cover_paths(session), file_names(store::radio_track_cover_paths(session)));
    const auto announcements = file_names(store::announcement_file_paths(session));
    std::set<std::string> course_folders;
    for (const auto& path : store::audio_track_file_paths(session))
        course_folders.insert(fs::path(path).parent_path().filename().string());
    session.close();

    LeftoverReport report;
    Sweep sweep(report);
    sweep.library_files(settings.radio_dir, "track_", std::nullopt, tracks);
    sweep.library_files(settings.radio_covers_dir, "cover_", ".jpg", covers);
    sweep.library_files(settings.radio_announcements_dir, "announcement_", ".m4a", announcements);
    sweep.course_folders(settings.audio_dir, course_folders);
    sweep.work_files(settings.temp_dir());
    log_report(report);
    return report;
}

}  // namespace zorvel::media
