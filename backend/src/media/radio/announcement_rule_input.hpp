#pragma once
//! The body of an announcement rule, checked: times of day (422) and the field its type needs (400).

#include "platform/http/validation.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::media {

struct AnnouncementRuleInput {
    std::string rule_type;
    std::optional<std::int64_t> n_tracks, interval_minutes;
    std::vector<std::string> times_of_day;  // empty: stored as null
    bool enabled = true;

    /// The list as stored: JSON text with ", " between items, or none when empty.
    std::optional<std::string> times_of_day_text() const;
};

http::BodySchema rule_input_schema();

/// Throws ValidationError (422) at the first entry that is not "HH:MM" or is no time of day.
void check_rule_times(const nlohmann::ordered_json& body);

/// The checked rule; throws HttpError 400 when its type's field is missing or 0 (after check_rule_times).
AnnouncementRuleInput read_rule_input(const nlohmann::ordered_json& body);

/// True for "HH:MM" with hours 00-23 and minutes 00-59.
bool is_time_of_day(const std::string& text);

}  // namespace zorvel::media
