/*
 * Names the working files of exports and restores, recognises those names later and deletes the
 * files. The name is the sole link between the two ends: nothing is recorded elsewhere, so
 * scratch_file and is_scratch_name must agree on prefix, use and digits. RemoveOnExit covers a
 * normal end or an exception, and remove_backup_leftovers covers a process that stopped before
 * that could run.
 */
#include "admin/scratch_files.hpp"

#include "core/config/locations.hpp"
#include "platform/logging/logging.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace zorvel::admin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFIX = "zorvel-scratch-";
// Indexed by the value of ScratchUse, so the order must follow the enum; a new use needs its entry
// here at the same place.
constexpr std::string_view USES[] = {"export-", "restore-", "safety-"};
constexpr std::size_t ID_DIGITS = 16;

std::string_view use_name(ScratchUse use) { return USES[static_cast<int>(use)]; }

}  // namespace

fs::path scratch_file(const fs::path& dir, ScratchUse use, std::string_view extension) {
    // One generator per thread, seeded once, so concurrent callers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The number is padded to 16 lower-case digits: 255 gives "00000000000000ff". The file itself
    // is not created here.
    return dir / fmt::format("{}{}{:016x}{}", PREFIX, use_name(use), random(), extension);
}

bool is_scratch_name(std::string_view name) {
    if (!name.starts_with(PREFIX)) return false;
    name.remove_prefix(PREFIX.size());
    const auto use = std::find_if(std::begin(USES), std::end(USES), [&](std::string_view u) { return name.starts_with(u); });
    if (use == std::end(USES)) return false;
    name.remove_prefix(use->size());
    // The length is tested first, so the scan cannot run past the end. What follows the digits is
    // free: "zorvel-scratch-restore-00000000000000ff.db-wal" is accepted. Upper-case digits are
    // refused because scratch_file does not write them.
    return name.size() >= ID_DIGITS && std::all_of(name.begin(), name.begin() + ID_DIGITS, [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c));
           });
}

RemoveOnExit::~RemoveOnExit() {
    // A file that was never created or is already gone is no error, and other failures are
    // dropped, as a destructor must not throw.
    std::error_code ignored;
    for (const auto& f : files) fs::remove(f, ignored);
}

std::vector<fs::path> remove_backup_leftovers(const config::Settings& settings, const config::LoadContext& load) {
    const auto log = logging::get("zorvel.backup");
    std::vector<fs::path> dirs{settings.temp_dir(), config::global_config_path(load).parent_path()};
    if (const auto database = settings.sqlite_path()) dirs.push_back(fs::absolute(*database).parent_path());
    // These folders may coincide; sorting puts equal paths side by side, which unique needs to
    // keep one of each.
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());

    std::vector<fs::path> removed;
    std::uintmax_t bytes = 0;
    for (const auto& dir : dirs) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::error_code entry_ec;
            if (!entry.is_regular_file(entry_ec) || !is_scratch_name(entry.path().filename().string())) continue;
            // Read before the removal, since afterwards there is no file left to measure.
            const auto size = entry.file_size(entry_ec);
            // A file that vanished in the meantime gives false without an error, so it is neither
            // counted nor logged.
            if (fs::remove(entry.path(), entry_ec)) {
                removed.push_back(entry.path());
                bytes += entry_ec ? 0 : size;
            } else if (entry_ec) {
                log->error("Impossible de supprimer le fichier de travail abandonné {} : {}", entry.path().string(),
                           entry_ec.message());
            }
        }
        if (ec) log->error("Impossible de parcourir {} : {}", dir.string(), ec.message());
    }
    if (!removed.empty()) {
        std::vector<std::string> names;
        for (const auto& file : removed) names.push_back(file.string());
        log->warn("Fichiers de travail de sauvegarde ou de restauration abandonnés supprimés au démarrage ({} octets) : {}",
                  bytes, fmt::join(names, ", "));
    }
    return removed;
}

}  // namespace zorvel::admin
