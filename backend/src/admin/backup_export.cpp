/*
 * Builds the downloadable zip. It takes the lane, copies the live SQLite database to a scratch
 * file, zips that copy with a manifest and, when one is found, a configuration file, then opens
 * the zip and lets its name be removed. The returned `hold` owns both the descriptor and the lane,
 * so another export or restore can enter only once the last holder of this archive lets go.
 */
#include "admin/backup.hpp"

#include "admin/admin_messages.hpp"
#include "admin/scratch_files.hpp"
#include "admin/sqlite_files.hpp"
#include "admin/time_stamps.hpp"
#include "admin/zip_writer.hpp"
#include "core/config/locations.hpp"
#include "platform/logging/logging.hpp"
#include "platform/http/http_types.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>


namespace zorvel::admin {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

auto log() { return logging::get("zorvel.backup"); }

/// The configuration file a backup carries: the machine-wide one, else the installation's own.
std::optional<fs::path> config_to_save(const config::LoadContext& load) {
    std::error_code ec;
    // With an error code instead of an exception, a path that cannot be examined counts as absent
    // and the next candidate is tried.
    if (const auto global = config::global_config_path(load); fs::is_regular_file(global, ec)) return global;
    if (const auto own = load.root_dir / "config.toml"; fs::is_regular_file(own, ec)) return own;
    return std::nullopt;
}

/// The open archive and the lane; closing the descriptor frees the archive's space.
struct SentArchive {
    int fd = -1;
    std::shared_ptr<void> lane;
    // The body runs before the members are destroyed, so the descriptor is closed first and the
    // lane freed after it.
    ~SentArchive() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

BackupArchive export_backup(const AdminContext& context) {
    auto& engine = *context.engine;
    if (!engine.is_sqlite()) throw http::HttpError(400, std::string(messages::EXPORT_SQLITE_ONLY));
    const auto database = engine.file();
    std::error_code ec;
    if (!fs::is_regular_file(database, ec)) throw http::HttpError(404, std::string(messages::DATABASE_FILE_MISSING));
    auto sent = std::make_shared<SentArchive>();
    // Taken after the 400 and 404 checks, so those refusals do not wait for the lane. A throw
    // further down drops `sent`, which frees it.
    sent->lane = context.backup_lane->enter();
    try {
        checkpoint(engine);
    } catch (const std::exception& e) {
        log()->warn(messages::CHECKPOINT_WARNING, e.what());
    }

    const auto temp = context.settings.temp_dir();
    fs::create_directories(temp);
    const auto copy = scratch_file(temp, ScratchUse::export_archive, ".db");
    const auto archive = scratch_file(temp, ScratchUse::export_archive, ".zip");
    // Declared before the files are written, so a failure at any later step removes them too.
    const RemoveOnExit cleanup{{copy, wal_file(copy), shm_file(copy), fs::path(copy).concat("-journal"), archive}};

    copy_live_database(database, copy);
    ordered_json manifest;
    manifest["app"] = BACKUP_APP;
    manifest["version"] = BACKUP_VERSION;
    manifest["created_at"] = iso_now_with_offset();
    manifest["deployment_profile"] = context.deployment_profile();
    std::vector<ZipEntry> entries{{"manifest.json", manifest.dump(2)}, {"database.db", copy}};
    if (const auto config = config_to_save(context.load_context)) entries.push_back({"config.toml", *config});
    write_zip(archive, entries);

    // Must be opened before the function returns, because `cleanup` then unlinks the name.
    sent->fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (sent->fd < 0) throw std::system_error(errno, std::generic_category(), archive.string());
    BackupArchive result;
    result.size = fs::file_size(archive);
    result.path = fmt::format("/proc/self/fd/{}", sent->fd);
    result.hold = sent;
    result.filename = fmt::format("zorvel-backup-{}.zip", utc_file_stamp());
    return result;  // the archive's name goes with `cleanup`; the descriptor keeps its content
}

}  // namespace zorvel::admin
