#pragma once
//! The stored weekly rule of a schedule, its text form, its trigger, and the timer's job names.

#include "platform/scheduler/trigger.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::scheduler {
class TimeZone;
}

namespace zorvel::scheduling {

struct RecurrenceRule {
    std::vector<int> days_of_week;  // 0 = Monday ... 6 = Sunday
    std::string time;               // "HH:MM", local
    std::optional<std::string> mode;       // "24_7"
    std::optional<std::string> end_time;   // "HH:MM"
};

inline constexpr std::string_view MODE_24_7 = "24_7";

/// Reads a stored rule (any JSON layout). Throws std::runtime_error when the text is missing, is
/// not JSON, or lacks `days_of_week` or `time`.
RecurrenceRule parse_recurrence_rule(const std::optional<std::string>& text);

/// The stored text: one line, ", " between items and ": " after names, members in rule order.
std::string recurrence_rule_text(const RecurrenceRule& rule);

struct HourMinute {
    int hour = 0;
    int minute = 0;
};
/// Hour and minute read as integers around the ":" ("9:30" reads); throws std::runtime_error.
HourMinute read_hour_minute(std::string_view text);
/// Exactly "HH:MM" with hours 00-23 and minutes 00-59.
bool is_hhmm(std::string_view text);

/// Weekly trigger on the rule's days at `time` (second 0) in `zone`; throws std::runtime_error or
/// std::invalid_argument when the rule cannot make one.
std::unique_ptr<scheduler::WeeklyTrigger> build_cron_trigger(const std::optional<std::string>& rule_text,
                                                             const scheduler::TimeZone* zone);
std::unique_ptr<scheduler::WeeklyTrigger> weekly_trigger(const std::vector<int>& days, std::string_view time,
                                                         const scheduler::TimeZone* zone);

/// "schedule-{n}" and "schedule-{n}-end".
std::string job_id(std::int64_t schedule_id);
std::string job_id_end(std::int64_t schedule_id);

}  // namespace zorvel::scheduling
