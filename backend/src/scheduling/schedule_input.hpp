#pragma once
//! The bodies of the schedule API, their checks beyond types, and the stored values they yield.

#include "platform/http/validation.hpp"
#include "scheduling/schedule_time.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::scheduling {

struct ScheduleInput {
    std::string target_type;
    std::int64_t target_id = 0;
    std::string channel = "cable";
    std::string schedule_type;
    std::optional<Instant> run_at;
    std::optional<std::vector<std::int64_t>> days_of_week;
    std::optional<std::string> time_of_day;
    bool active = true;
    std::optional<std::string> end_time;
    bool is_24_7 = false;
};

struct OverrideInput {
    std::string occurrence_date;  // as sent
    std::string action;
    std::optional<std::string> replacement_target_type;
    std::optional<std::int64_t> replacement_target_id;
};

const http::BodySchema& schedule_input_schema();
const http::BodySchema& override_input_schema();

/// From a body that passed its schema; a run_at that is not a date-time answers 422.
ScheduleInput read_schedule_input(const http::ordered_json& body);
OverrideInput read_override_input(const http::ordered_json& body);

struct NormalizedSchedule {
    std::optional<Instant> run_at;
    std::optional<std::string> recurrence_rule;
};

/// The stored run_at and rule of a valid input; the first failing check answers 400 with its
/// message. `now` decides whether a one-time schedule lies in the future.
NormalizedSchedule validate_and_normalize(const ScheduleInput& input, Instant now);

/// "YYYY-MM-DD" (month and day may have one digit) naming a real day, normalised to two digits.
std::optional<std::string> parse_occurrence_date(std::string_view text);

/// The stored channel: as sent when it is "cable", "network" or "radio", else "cable".
std::string normalize_channel(const std::string& channel);

}  // namespace zorvel::scheduling
