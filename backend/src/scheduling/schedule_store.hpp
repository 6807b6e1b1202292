#pragma once
//! The schedules (`schedules`) and the exceptions of weekly schedules on single days
//! (`schedule_overrides`, deleted with their schedule by the table's trigger).

#include "core/db/session.hpp"
#include "scheduling/schedule_time.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvel::scheduling {

inline constexpr std::string_view DEFAULT_CHANNEL = "cable";

struct ScheduleRecord {
    std::int64_t id = 0;
    std::string target_type;
    std::int64_t target_id = 0;
    std::string schedule_type;
    std::optional<std::string> recurrence_rule;
    std::optional<Instant> run_at;  // UTC
    bool active = true;
    std::string channel = std::string(DEFAULT_CHANNEL);

    bool recurring() const;
};

/// "cable", "network" and "radio": the channels a schedule can name.
bool is_schedule_channel(std::string_view channel);

std::optional<ScheduleRecord> find_schedule(db::Session& session, std::int64_t id);
/// Active schedules by ascending id, only those of `channel` when it is a schedule channel.
std::vector<ScheduleRecord> active_schedules(db::Session& session, const std::optional<std::string>& channel = {});
/// Every schedule by descending id, only those of `channel` when it is a schedule channel.
std::vector<ScheduleRecord> all_schedules_newest_first(db::Session& session, const std::optional<std::string>& channel);


/// What a schedule's row holds besides its id; `run_at` in UTC.
struct ScheduleValues {
    std::string target_type;
    std::int64_t target_id = 0;
    std::string schedule_type;
    std::optional<std::string> recurrence_rule;
    std::optional<Instant> run_at;
    bool active = true;
    std::string channel;
};
std::int64_t insert_schedule(db::Session& session, const ScheduleValues& values);
void update_schedule(db::Session& session, std::int64_t id, const ScheduleValues& values);
/// A one-time schedule is spent once it has fired.
void deactivate_schedule(db::Session& session, std::int64_t id);
/// The schedule and its overrides.
void delete_schedule(db::Session& session, std::int64_t id);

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

std::int64_t count_overrides(db::Session& session, std::int64_t schedule_id);
/// Writes the override of a schedule on a day, in place of the one it had that day (one per day).
std::int64_t replace_override_on(db::Session& session, std::int64_t schedule_id, const std::string& date,
                                 const std::string& action, std::optional<std::string> replacement_target_type,
                                 std::optional<std::int64_t> replacement_target_id);
/// False when the schedule has no such override.
bool delete_override(db::Session& session, std::int64_t schedule_id, std::int64_t override_id);

}  // namespace zorvel::scheduling
