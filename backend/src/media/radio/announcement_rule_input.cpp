/*
 * Checks the body of an announcement rule in two stages and turns it into a rule ready to be
 * stored. The schema covers types and the allowed rule types, and the code after it relies on that
 * when it converts values without testing them. The times are then checked one by one, and last
 * comes the field that the chosen rule type depends on. The time check can also be called alone,
 * for a route that wants its 422 before other refusals.
 */
#include "media/radio/announcement_rule_input.hpp"

#include "core/db/enums.hpp"
#include "media/radio/radio_messages.hpp"

#include <cctype>

namespace zorvel::media {

namespace msg = radio_messages;
namespace rule_type = db::radio_announcement_rule_type;

namespace {

// The size test comes first and short-circuits, so the indexing stays within the text. The cast
// matters because isdigit is undefined for negative char values.
bool hhmm_shape(const std::string& t) {
    const auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
    return t.size() == 5 && digit(0) && digit(1) && t[2] == ':' && digit(3) && digit(4);
}

std::optional<std::int64_t> opt_int(const nlohmann::ordered_json& body, const char* key) {
    if (!body.contains(key) || body[key].is_null()) return std::nullopt;
    return body[key].get<std::int64_t>();
}

}  // namespace

// The shape test guards std::stoi, which would throw on text without digits. "23:59" passes,
// "24:00" fails on the hour and "7:30" on the shape.
bool is_time_of_day(const std::string& t) {
    return hhmm_shape(t) && std::stoi(t.substr(0, 2)) <= 23 && std::stoi(t.substr(3, 2)) <= 59;
}

// Built by hand because a compact dump() puts no space after the comma: two times give ["07:30",
// "18:00"]. dump() is still used per entry for quoting and escaping.
std::optional<std::string> AnnouncementRuleInput::times_of_day_text() const {
    if (times_of_day.empty()) return std::nullopt;
    std::string text = "[";
    for (std::size_t i = 0; i < times_of_day.size(); ++i) {
        if (i) text += ", ";
        text += nlohmann::json(times_of_day[i]).dump();
    }
    return text + "]";
}

http::BodySchema rule_input_schema() {
    using http::Field;
    using http::FieldType;
    return {{Field{.name = "rule_type",
                   .type = FieldType::string,
                   .required = true,
                   .nullable = false,
                   .choices = {std::string(rule_type::every_n_tracks), std::string(rule_type::every_x_minutes),
                               std::string(rule_type::fixed_times)}},
             Field{"n_tracks", FieldType::integer}, Field{"interval_minutes", FieldType::integer},
             Field{"times_of_day", FieldType::string_list},
             Field{.name = "enabled", .type = FieldType::boolean, .nullable = false}}};
}

void check_rule_times(const nlohmann::ordered_json& body) {
    // An absent or null list is no error here; whether the rule needs one depends on its type.
    if (!body.contains("times_of_day") || !body["times_of_day"].is_array()) return;
    const auto& times = body["times_of_day"];
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto entry = times[i].get<std::string>();
        if (is_time_of_day(entry)) continue;
        // "25:00" has the right shape and is reported as out of range, while "7:30" is reported as
        // not HH:MM.
        const auto message = hhmm_shape(entry) ? msg::time_out_of_range(entry) : msg::time_not_hhmm(entry);
        throw http::ValidationError(
            {{"value_error", {"body", "times_of_day", std::to_string(i)}, message, times[i]}});
    }
}

AnnouncementRuleInput read_rule_input(const nlohmann::ordered_json& body) {
    check_rule_times(body);
    // An absent `enabled` means true. The schema refuses null for it, which get<bool>() would
    // throw on.
    AnnouncementRuleInput rule{.rule_type = body["rule_type"].get<std::string>(),
                               .n_tracks = opt_int(body, "n_tracks"),
                               .interval_minutes = opt_int(body, "interval_minutes"),
                               .enabled = !body.contains("enabled") || body["enabled"].get<bool>()};
    if (body.contains("times_of_day") && body["times_of_day"].is_array())
        rule.times_of_day = body["times_of_day"].get<std::vector<std::string>>();
    // Zero counts as missing, since a rule cannot recur every 0 tracks or minutes.
    const auto missing = [](const std::optional<std::int64_t>& v) { return !v || *v == 0; };
    // Only the field of the rule's own type is demanded; values sent for the other types are kept
    // as given.
    if (rule.rule_type == rule_type::every_n_tracks && missing(rule.n_tracks))
        throw http::HttpError(400, std::string(msg::N_TRACKS_REQUIRED));
    if (rule.rule_type == rule_type::every_x_minutes && missing(rule.interval_minutes))
        throw http::HttpError(400, std::string(msg::INTERVAL_REQUIRED));
    if (rule.rule_type == rule_type::fixed_times && rule.times_of_day.empty())
        throw http::HttpError(400, std::string(msg::TIMES_REQUIRED));
    return rule;
}

}  // namespace zorvel::media
