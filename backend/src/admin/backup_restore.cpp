#include "admin/backup.hpp"

#include "admin/admin_messages.hpp"
#include "admin/backup_lane.hpp"
#include "admin/portable_config.hpp"
#include "admin/restore_checks.hpp"
#include "admin/scratch_files.hpp"
#include "admin/sqlite_files.hpp"
#include "core/config/locations.hpp"
#include "core/db/activity_log.hpp"
#include "core/db/session.hpp"
#include "platform/logging/logging.hpp"
#include "platform/archive/zip_archive.hpp"
#include "platform/http/http_types.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>

namespace zorvel::admin {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.backup"); }

constexpr std::uint64_t CONFIG_MAX_BYTES = 1024 * 1024;

[[noreturn]] void refuse(int status, std::string detail) { throw http::HttpError(status, std::move(detail)); }

/// A backup holds a database, which compresses better than media but never like a bomb.
archive::Limits backup_limits() {
    archive::Limits limits;
    limits.max_entries = 100;
    limits.max_ratio = 500;
    return limits;
}

archive::ZipArchive open_archive(const fs::path& file) {
    try {
        return archive::ZipArchive::open_file(file, backup_limits());
    } catch (const archive::ArchiveError& e) {
        if (e.reason() == archive::ArchiveError::Reason::invalid) refuse(400, messages::RESTORE_NOT_ZIP);
        refuse(400, e.what());
    }
}

void sync_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(error, std::generic_category(), file.string());
}

/// Copies `from` to the new file `to`, on disk before the call returns.
void copy_whole(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    sync_file(to);
}

/// database.db.bak beside the live database: the database as it stands, WAL included, with the
/// live file's time stamps and permissions. An older copy is replaced only once this one is whole.
void keep_safety_copy(const fs::path& live) {
    const auto partial = scratch_file(live.parent_path(), ScratchUse::safety_copy, ".db");
    const RemoveOnExit cleanup{{partial}};
    copy_live_database(live, partial);
    fs::permissions(partial, fs::status(live).permissions());
    fs::last_write_time(partial, fs::last_write_time(live));
    sync_file(partial);
    fs::rename(partial, safety_copy_path(live));
}

/// The checked database of the archive, in a private temporary file, already at the current schema.
void validate_database(const archive::ZipArchive& zip, const fs::path& target, config::Settings& settings) {
    const auto* entry = zip.find("database.db");
    if (!entry || entry->kind != archive::EntryKind::file) refuse(400, messages::RESTORE_NO_DATABASE);
    try {
        zip.extract_to(*entry, target);
    } catch (const archive::ArchiveError& e) {
        refuse(400, e.what());
    }
    if (!has_sqlite_header(target)) refuse(400, messages::RESTORE_NOT_SQLITE);
    std::vector<std::string> tables;
    try {
        tables = checked_tables(target);
    } catch (const std::exception& e) {
        refuse(400, fmt::format(messages::RESTORE_VALIDATION_FAILED, e.what()));
    }
    const auto has = [&](const char* name) { return std::find(tables.begin(), tables.end(), name) != tables.end(); };
    if (!has("videos") && !has("settings")) refuse(400, messages::RESTORE_NO_TABLES);
    try {
        check_archive_database(target, settings);
    } catch (const std::exception& e) {
        refuse(400, fmt::format(messages::RESTORE_VALIDATION_FAILED, e.what()));
    }
}

/// The configuration to write, or none: the archive's portable settings on this machine's paths.
std::optional<std::string> restored_config(const archive::ZipArchive& zip, const config::LoadContext& load) {
    const auto* entry = zip.find("config.toml");
    if (!entry || entry->kind != archive::EntryKind::file) return std::nullopt;
    std::string text;
    try {
        text = zip.read(*entry, CONFIG_MAX_BYTES);
    } catch (const archive::ArchiveError& e) {
        refuse(400, e.what());
    }
    if (text.empty()) return std::nullopt;
    try {
        return portable_config(text, config::chosen_config_file(load));
    } catch (const std::exception& e) {
        refuse(400, fmt::format(messages::RESTORE_CONFIG_UNREADABLE, e.what()));
    }
}

/// The configuration read by the real loader, environment included, as the next start reads it:
/// a value that would stop that start refuses the archive now.
void check_config(const std::string& text, const config::LoadContext& load, const fs::path& temp) {
    const auto file = scratch_file(temp, ScratchUse::restore, ".toml");
    const RemoveOnExit cleanup{{file}};
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw std::runtime_error("écriture de " + file.string() + " impossible");
    }
    try {
        config::load_settings(load, file);
    } catch (const config::Error& e) {
        refuse(400, fmt::format(messages::RESTORE_CONFIG_INVALID, e.what()));
    }
}

void write_config(const config::LoadContext& load, const std::string& text) {
    const auto target = config::global_config_path(load);
    const auto dir = target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
        log()->warn(messages::RESTORE_CONFIG_NOT_WRITTEN, dir.string());
        return;
    }
    const auto partial = scratch_file(dir, ScratchUse::restore, ".toml");
    try {
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            if (!out) throw std::runtime_error("écriture de " + partial.string() + " impossible");
        }
        sync_file(partial);
        fs::rename(partial, target);
    } catch (const std::exception& e) {
        fs::remove(partial, ec);
        log()->warn(messages::RESTORE_CONFIG_WRITE_FAILED, e.what());
    }
}

}  // namespace

void restore_backup(const AdminContext& context, const fs::path& upload, std::uint64_t size) {
    auto& engine = *context.engine;
    if (!engine.is_sqlite()) refuse(400, messages::RESTORE_SQLITE_ONLY);
    if (size == 0) refuse(400, messages::RESTORE_EMPTY);
    const auto zip = open_archive(upload);
    const auto database = context.settings.sqlite_path();
    if (!database) refuse(500, messages::RESTORE_NO_DB_PATH);
    const auto live = fs::absolute(*database);
    const auto lane = context.backup_lane->enter();

    const auto temp = context.settings.temp_dir();
    fs::create_directories(temp);
    const auto checked = scratch_file(temp, ScratchUse::restore, ".db");
    const RemoveOnExit cleanup{{checked, wal_file(checked), shm_file(checked), fs::path(checked).concat("-journal")}};
    validate_database(zip, checked, context.settings);
    const auto config = restored_config(zip, context.load_context);
    if (config) check_config(*config, context.load_context, temp);

    {
        db::Session session(context.engine);
        db::log_activity(session, "settings", messages::RESTORE_ACTIVITY);
    }

    // Staged beside the live file, on its volume, so that the replacement itself is a rename.
    const auto staged = scratch_file(live.parent_path(), ScratchUse::restore, ".db");
    const RemoveOnExit staged_cleanup{{staged}};
    try {
        copy_whole(checked, staged);
        try {
            checkpoint(engine);
        } catch (const std::exception&) {
            // Whatever stays in the WAL is still read by the online copy below.
        }
        std::error_code ec;
        if (fs::exists(live, ec)) keep_safety_copy(live);
        engine.dispose();
        fs::remove(wal_file(live), ec);
        fs::remove(shm_file(live), ec);
        fs::rename(staged, live);
        if (config) write_config(context.load_context, *config);
        context.init_db();
    } catch (const std::exception& e) {
        log()->error(messages::RESTORE_CRITICAL, e.what());
        refuse(500, fmt::format(messages::RESTORE_REPLACE_FAILED, e.what()));
    }
}

}  // namespace zorvel::admin
