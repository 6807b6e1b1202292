#pragma once
//! The user-visible journal of launches, imports and edits.

#include "core/db/session.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zorvel::db {

/// Adds one activity_log row through the session and commits it, together with whatever the
/// caller left pending. Never throws: on failure it rolls the session back and logs the error.
void log_activity(Session& session, std::string_view event_type, std::optional<std::string> detail = std::nullopt);

}  // namespace zorvel::db
