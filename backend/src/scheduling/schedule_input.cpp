/*
 * Takes a request body to a schedule ready for storing, in three stages: the schema describes the
 * allowed members, the read functions turn the body into typed input with defaults, and
 * validate_and_normalize applies the rules that span several members. The order matters, since the
 * read functions index required members without testing for them. The last stage gives either a
 * run time or a rule text, never both. Override dates and channel names have their own small
 * normalizers.
 */
#include "scheduling/schedule_input.hpp"

#include "core/db/enums.hpp"
#include "scheduling/recurrence_rule.hpp"
#include "scheduling/schedule_messages.hpp"
#include "scheduling/schedule_store.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace zorvel::scheduling {

namespace {

using http::Field;
using http::FieldType;

const std::vector<std::string> TARGET_TYPES = {"video", "playlist", "radio_playlist"};

template <typename T>
std::optional<T> optional_member(const http::ordered_json& body, const char* name) {
    // An absent member and an explicit null count the same. The test must precede the indexing, as
    // operator[] on a const JSON object has undefined behaviour for a missing name.
    if (!body.contains(name) || body[name].is_null()) return std::nullopt;
    return body[name].get<T>();
}

}  // namespace

const http::BodySchema& schedule_input_schema() {
    // Built on the first call and then shared. The members marked not nullable may still be left
    // out unless they are also required; the read function supplies their defaults.
    static const http::BodySchema schema{{
        Field{.name = "target_type", .type = FieldType::string, .required = true, .nullable = false, .choices = TARGET_TYPES},
        Field{.name = "target_id", .type = FieldType::integer, .required = true, .nullable = false},
        Field{.name = "channel", .type = FieldType::string, .nullable = false},
        Field{.name = "schedule_type", .type = FieldType::string, .required = true, .nullable = false,
              .choices = {"once", "recurring"}},
        Field{.name = "run_at", .type = FieldType::string},
        Field{.name = "days_of_week", .type = FieldType::integer_list},
        Field{.name = "time_of_day", .type = FieldType::string},
        Field{.name = "active", .type = FieldType::boolean, .nullable = false},
        Field{.name = "end_time", .type = FieldType::string},
        Field{.name = "is_24_7", .type = FieldType::boolean, .nullable = false},
    }};
    return schema;
}

const http::BodySchema& override_input_schema() {
    static const http::BodySchema schema{{
        Field{.name = "occurrence_date", .type = FieldType::string, .required = true, .nullable = false},
        Field{.name = "action", .type = FieldType::string, .required = true, .nullable = false,
              .choices = {"cancelled", "replaced"}},
        Field{.name = "replacement_target_type", .type = FieldType::string, .choices = TARGET_TYPES},
        Field{.name = "replacement_target_id", .type = FieldType::integer},
    }};
    return schema;
}

ScheduleInput read_schedule_input(const http::ordered_json& body) {
    ScheduleInput in;
    // Relies on the body having passed the schema: required members are read without a presence or
    // type test.
    in.target_type = body["target_type"].get<std::string>();
    in.target_id = body["target_id"].get<std::int64_t>();
    in.channel = optional_member<std::string>(body, "channel").value_or("cable");
    in.schedule_type = body["schedule_type"].get<std::string>();
    if (auto text = optional_member<std::string>(body, "run_at")) {
        in.run_at = ensure_utc(*text);
        // A run_at that was sent but cannot be read is reported against that member, so it is not
        // mistaken for a missing date later.
        if (!in.run_at) {
            throw http::ValidationError({{"datetime_from_date_parsing", {"body", "run_at"},
                                          "Input should be a valid datetime", *text}});
        }
    }
    in.days_of_week = optional_member<std::vector<std::int64_t>>(body, "days_of_week");
    in.time_of_day = optional_member<std::string>(body, "time_of_day");
    in.active = optional_member<bool>(body, "active").value_or(true);
    in.end_time = optional_member<std::string>(body, "end_time");
    in.is_24_7 = optional_member<bool>(body, "is_24_7").value_or(false);
    return in;
}

OverrideInput read_override_input(const http::ordered_json& body) {
    return {body["occurrence_date"].get<std::string>(), body["action"].get<std::string>(),
            optional_member<std::string>(body, "replacement_target_type"),
            optional_member<std::int64_t>(body, "replacement_target_id")};
}

// Only the members that matter for the schedule type are looked at; for example, days sent with a
// one-time schedule are ignored. Rule violations leave as HTTP 400 errors with the matching
// message.
NormalizedSchedule validate_and_normalize(const ScheduleInput& in, Instant now) {
    if (in.schedule_type == db::schedule_type::once) {
        if (!in.run_at) throw http::HttpError(400, std::string(messages::ONCE_NEEDS_DATE));
        // A run time equal to now is refused too; it must lie strictly in the future.
        if (*in.run_at <= now) throw http::HttpError(400, std::string(messages::ONCE_IN_PAST));
        return {in.run_at, std::nullopt};
    }
    if (!in.days_of_week || in.days_of_week->empty()) throw http::HttpError(400, std::string(messages::NEEDS_DAY));
    // The range is checked on the 64-bit values, before the narrowing to int below could change a
    // huge number into a valid day.
    for (const auto day : *in.days_of_week) {
        if (day < 0 || day > 6) throw http::HttpError(400, std::string(messages::BAD_DAY));
    }
    if (!in.time_of_day || !is_hhmm(*in.time_of_day)) throw http::HttpError(400, std::string(messages::BAD_TIME));
    // The set sorts the days and removes repeats, so [4, 0, 4] is stored as [0, 4].
    std::set<int> days;
    for (const auto day : *in.days_of_week) days.insert(static_cast<int>(day));
    RecurrenceRule rule{{days.begin(), days.end()}, *in.time_of_day, std::nullopt, std::nullopt};
    // Only radio playlists can carry a mode or an end time; for other targets both are dropped
    // without an error.
    if (in.target_type == db::schedule_target_type::radio_playlist) {
        // Round-the-clock mode takes precedence, so an end_time sent along with it is neither
        // checked nor stored.
        if (in.is_24_7) {
            rule.mode = std::string(MODE_24_7);
        } else if (in.end_time && !in.end_time->empty()) {
            if (!is_hhmm(*in.end_time)) throw http::HttpError(400, std::string(messages::BAD_END_TIME));
            // Comparing the texts is enough because both are zero-padded "HH:MM": "09:00" sorts
            // before "10:30". The end must be later on the same day, so 22:00 to 02:00 is refused.
            if (*in.end_time <= *in.time_of_day) throw http::HttpError(400, std::string(messages::END_BEFORE_START));
            rule.end_time = in.end_time;
        }
    }
    return {std::nullopt, recurrence_rule_text(rule)};
}

// Accepts a year of four digits with a month and day of one or two, so "2025-3-7" passes, but a
// text with a time after the date does not. A result of nullopt means the text is not a real
// calendar date.
std::optional<std::string> parse_occurrence_date(std::string_view text) {
    const auto digits = [](std::string_view s, std::size_t min, std::size_t max) -> std::optional<unsigned> {
        // The length limit also keeps the sum small: at most four digits are ever added up.
        if (s.size() < min || s.size() > max) return std::nullopt;
        unsigned value = 0;
        for (char c : s) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value;
    };
    const auto first = text.find('-');
    // With no first dash, npos is carried over, so the single test below covers a text with no
    // dash or only one.
    const auto second = first == std::string_view::npos ? first : text.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto y = digits(text.substr(0, first), 4, 4);
    const auto m = digits(text.substr(first + 1, second - first - 1), 1, 2);
    const auto d = digits(text.substr(second + 1), 1, 2);
    if (!y || !m || !d) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*y)), std::chrono::month(*m),
                                           std::chrono::day(*d)};
    // Rejects days the month does not have, such as 2025-02-30, which pass the digit checks.
    if (!date.ok()) return std::nullopt;
    // Rendered by the same function as the day of a stored override, so that the texts can be
    // compared as keys.
    return date_text(date);
}

// An unknown channel falls back to the default instead of raising an error. read_schedule_input
// does not do this itself and keeps the channel as sent.
std::string normalize_channel(const std::string& channel) {
    return is_schedule_channel(channel) ? channel : std::string(DEFAULT_CHANNEL);
}

}  // namespace zorvel::scheduling
