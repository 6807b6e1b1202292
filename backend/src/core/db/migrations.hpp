#pragma once
//! In-place upgrades of databases written by earlier versions of the service.

#include "core/db/session.hpp"

#include <string_view>

namespace zorvel::db {

/// Drops an empty audio_playlist_items table of the old layout (one row per whole course) so
/// that it is recreated with one row per track; a non-empty one is kept, with a warning.
void migrate_audio_playlist_items_to_tracks(Session& session);

/// Adds the columns that later versions introduced, each once.
void migrate_add_missing_columns(Session& session);

/// Whether `table` has a column named `column`.
bool has_column(Session& session, std::string_view table, std::string_view column);

}  // namespace zorvel::db
