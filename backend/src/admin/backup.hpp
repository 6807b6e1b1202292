#pragma once
//! Backups of the database and configuration, their restore, and the factory data reset.

#include "admin/admin_context.hpp"
#include "zorvel/version.hpp"

#include <filesystem>
#include <string>

namespace zorvel::admin {

inline constexpr const char* BACKUP_APP = "Zorvel";
/// The version that wrote the archive.
inline constexpr const char* BACKUP_VERSION = ZORVEL_VERSION;

/// A finished archive, already unlinked from the temporary directory: only its descriptor keeps it,
/// so nothing is left on disk whatever happens to the answer or the process.
struct BackupArchive {
    std::filesystem::path path;        // names the open descriptor ("/proc/self/fd/N")
    std::uint64_t size = 0;
    std::shared_ptr<const void> hold;  // the descriptor and the backup lane, until the answer is sent
    std::string filename;              // "zorvel-backup-YYYYMMDD-HHMMSS.zip"
};

/// manifest.json, a consistent copy of the database, and the configuration file in use. The
/// database goes from SQLite's online copy to the archive through files, in chunks: memory does
/// not grow with the database. Throws HttpError (400 not SQLite, 404 no database file, 409 another
/// backup or restore running) or std::exception.
BackupArchive export_backup(const AdminContext& context);

/// Checks the archive completely, then replaces the database (safety copy kept beside it) and
/// the portable part of the configuration, and brings the schema up to date. Every refusal
/// before the replacement leaves database and configuration untouched. Throws HttpError.
void restore_backup(const AdminContext& context, const std::filesystem::path& archive, std::uint64_t size);

/// Whether `typed` is `phrase` once trimmed, upper-cased, and with "É" read as "E".
bool confirmation_matches(std::string_view typed, std::string_view phrase);

/// Empties the data directories (keeping them) and recreates an empty database. Throws
/// HttpError 500 when the database step fails.
void reset_data(const AdminContext& context);

}  // namespace zorvel::admin
