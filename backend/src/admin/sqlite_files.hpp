#pragma once
//! Whole-file operations on SQLite databases: a consistent copy of a live database, checks of a
//! foreign one, and the names of a database's companion files.

#include "core/db/engine.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace zorvel::admin {

/// Runs "PRAGMA wal_checkpoint(TRUNCATE)" on a pooled connection, so that every committed
/// transaction is in the main file. Throws db::Error.
void checkpoint(db::Engine& engine);

/// Writes a consistent copy of the live database `source` to `target` with SQLite's online
/// backup: one read transaction covers the whole copy, so writers may go on meanwhile.
/// `target` must not exist. Throws std::runtime_error.
void copy_live_database(const std::filesystem::path& source, const std::filesystem::path& target);

/// The tables of a private database file (its -wal and -shm may appear); throws std::runtime_error when it is not a usable database or
/// fails "PRAGMA integrity_check" (the message then holds SQLite's findings).
std::vector<std::string> checked_tables(const std::filesystem::path& file);

/// True when the file begins with the 16-byte SQLite header.
bool has_sqlite_header(const std::filesystem::path& file);

/// "<file>-wal" and "<file>-shm".
std::filesystem::path wal_file(const std::filesystem::path& database);
std::filesystem::path shm_file(const std::filesystem::path& database);

/// The safety copy kept by a restore: the final extension replaced by ".db.bak".
std::filesystem::path safety_copy_path(const std::filesystem::path& database);

}  // namespace zorvel::admin
