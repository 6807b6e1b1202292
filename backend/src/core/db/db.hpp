#pragma once
//! Everything a component needs to read and write the service's tables.

#include "core/db/activity_log.hpp"
#include "core/db/engine.hpp"
#include "core/db/enums.hpp"
#include "core/db/error.hpp"
#include "core/db/init_db.hpp"
#include "core/db/row.hpp"
#include "core/db/session.hpp"
#include "core/db/settings_table.hpp"
#include "core/db/time_text.hpp"
