#pragma once
//! Temporary files of the backup work: fresh names that say whose they are, removal on every path
//! out, and the start-up removal of what an abrupt stop left behind.

#include "core/config/settings.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::admin {

/// What a scratch file is for; part of its name.
enum class ScratchUse { export_archive, restore, safety_copy };

/// A fresh name in `dir` for a file that only the caller uses:
/// "zorvel-scratch-<use>-<16 hex><extension>". SQLite and libzip may add their own suffixes.
std::filesystem::path scratch_file(const std::filesystem::path& dir, ScratchUse use, std::string_view extension);

/// Whether a file name is one that scratch_file gives, with whatever suffix was added to it.
bool is_scratch_name(std::string_view name);

/// Removes its files when it goes out of scope, whatever happened.
struct RemoveOnExit {
    std::vector<std::filesystem::path> files;
    ~RemoveOnExit();
};

/// Removes the scratch files that an export or a restore cut short left in the temporary
/// directory, beside the database and beside the machine-wide configuration file, and logs their
/// names once. Run at start, before any request.
std::vector<std::filesystem::path> remove_backup_leftovers(const config::Settings& settings,
                                                           const config::LoadContext& load);

}  // namespace zorvel::admin
