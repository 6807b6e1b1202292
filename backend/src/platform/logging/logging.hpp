#pragma once
//! The technical log: one line per event on stderr and in a rotating technical.log.
//!
//! Line format: `2026-12-15 09:30:00,123 INFO zorvel.radio: message` (local time).
//! Loggers exist before configure() runs; until then they write to stderr only.

#include <spdlog/logger.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace zorvel::logging {

/// The logger of one component ("zorvel.db", "zorvel.radio", ...), created on first use.
std::shared_ptr<spdlog::logger> get(std::string_view component);

struct FileOptions {
    std::size_t max_bytes = 5242880;  // a file never reaches this size
    std::size_t backups = 5;          // technical.log.1 ... technical.log.N
};

/// Adds the rotating file at `path` to every logger, present and future. Creates nothing:
/// the caller has made the directory. Throws spdlog::spdlog_ex when the file cannot be opened.
void configure_file(const std::filesystem::path& path, FileOptions options = {});

/// Removes the file output again (tests, and before a restore replaces the data root).
void close_file();

}  // namespace zorvel::logging
