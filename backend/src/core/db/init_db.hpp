#pragma once
//! Start-up preparation of the data root and the database.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"

namespace zorvel::db {

/// Creates the media directories and the database directory, runs both migrations and creates
/// every missing table with its ownership triggers. Throws (filesystem or db::Error) when the
/// service cannot start. Safe to run again (restore, reset).
void init_db(const config::Settings& settings, Engine& engine);

}  // namespace zorvel::db
