#pragma once
//! The checks a database taken from a backup archive must pass before it may replace the live one:
//! once it has replaced it, the service must start on it and nothing in it may reach outside the
//! library.

#include "core/config/settings.hpp"

#include <filesystem>

namespace zorvel::admin {

/// Brings the private copy `file` to the current schema exactly as a start would (the same
/// migrations), after dropping the triggers the schema does not create, then checks it: every
/// table of the schema is a table with every column, each settings value is one the settings
/// pages accept, and every stored file path lies in its library folder. `settings` gives the
/// folders and the live fields the settings checks name. Throws std::runtime_error naming the
/// first finding (a table, a column, a setting, or a table, row id and path).
void check_archive_database(const std::filesystem::path& file, config::Settings& settings);

}  // namespace zorvel::admin
