#pragma once
//! The user-visible journal of launches, imports and edits.

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::db {

/// Adds one activity_log row through the session and commits it, together with whatever the
/// caller left pending. Never throws: on failure it rolls the session back and logs the error.
void log_activity(Session& session, std::string_view event_type, std::optional<std::string> detail = std::nullopt);

struct ActivityEntry {
    std::int64_t id = 0;
    std::string timestamp{};  // stored form
    std::string event_type{};
    std::optional<std::string> detail{};
};

/// The newest entries first, at most `limit`, of one event type or of all when it is empty.
std::vector<ActivityEntry> recent_activity(Session& session, const std::string& event_type, std::int64_t limit);
/// The event types present, sorted.
std::vector<std::string> activity_event_types(Session& session);
/// Each returns how many entries went; the caller commits.
std::int64_t delete_activity(Session& session, const std::vector<std::int64_t>& ids);
std::int64_t delete_newest_activity(Session& session, std::int64_t count);
std::int64_t delete_all_activity(Session& session);

}  // namespace zorvel::db
