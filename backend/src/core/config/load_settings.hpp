#pragma once
//! Builds the settings from defaults, one config.toml, ZORVEL_ variables and the settings table.

#include "core/config/error.hpp"
#include "core/config/locations.hpp"
#include "core/config/settings.hpp"

#include <memory>

namespace zorvel::config {

/// Runs the whole loading for the given context. A malformed file is reported on standard output
/// and ignored; a value of the wrong type throws Error naming the field.
std::unique_ptr<Settings> load_settings(const LoadContext& ctx);

/// The same loading with `file` in place of the configuration file the context would choose (none
/// when nullopt): a configuration about to be installed is read exactly as the next start reads it.
std::unique_ptr<Settings> load_settings(const LoadContext& ctx, const std::optional<std::filesystem::path>& file);

/// load_settings(current_context()).
std::unique_ptr<Settings> load_settings();

/// Applies the rows of the `settings` table of the database file named by database_url to the
/// overridable integers. Silent when the file, the table or a value is unusable.
void apply_db_overrides(Settings& settings);

}  // namespace zorvel::config
