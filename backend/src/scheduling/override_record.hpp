#pragma once
//! A row of schedule_overrides: the exception of one weekly schedule on one calendar day.

#include "core/db/session.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvel::scheduling {

struct OverrideRecord {
    std::int64_t id = 0;
    std::int64_t schedule_id = 0;
    std::string date;  // "YYYY-MM-DD", the calendar date of occurrence_date
    std::string action;
    std::optional<std::string> replacement_target_type;
    std::optional<std::int64_t> replacement_target_id;
};

using OverrideKey = std::pair<std::int64_t, std::string>;  // schedule id, "YYYY-MM-DD"

/// Every override of these schedules in one query, by (schedule, day); of two rows with the same
/// key the one read last (the higher id) wins.
std::map<OverrideKey, OverrideRecord> overrides_by_day(db::Session& session, const std::vector<std::int64_t>& schedule_ids);

/// The override of one schedule on one day, if any (the newest when several).
std::optional<OverrideRecord> find_override_on(db::Session& session, std::int64_t schedule_id, const std::string& date);

/// The stored occurrence_date of a day: its midnight.
std::string midnight_text(const std::string& date);

}  // namespace zorvel::scheduling
