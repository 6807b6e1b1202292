/*
 * Converts a weekly rule between its stored JSON text and a RecurrenceRule, and turns it into a
 * trigger for the timer. Reading is tolerant of layout and of loosely written times, while is_hhmm
 * is the strict test meant for new input. Failures while reading are thrown as std::runtime_error
 * with a French message. The job names are derived from the schedule id alone, so the same
 * schedule gives the same names each time.
 */
#include "scheduling/recurrence_rule.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <set>
#include <stdexcept>

namespace zorvel::scheduling {

RecurrenceRule parse_recurrence_rule(const std::optional<std::string>& text) {
    if (!text) throw std::runtime_error("règle absente");
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& e) {
        // The JSON library's own exception is converted, so callers need to catch only
        // std::runtime_error for an unreadable rule.
        throw std::runtime_error(fmt::format("règle illisible : {}", e.what()));
    }
    if (!json.is_object()) throw std::runtime_error("la règle n'est pas un objet JSON");
    // Presence is tested before indexing, because operator[] on a non-const JSON object would
    // insert a null member for a missing name.
    if (!json.contains("days_of_week") || !json["days_of_week"].is_array()) {
        throw std::runtime_error("days_of_week manquant");
    }
    if (!json.contains("time") || !json["time"].is_string()) throw std::runtime_error("time manquant");
    RecurrenceRule rule;
    for (const auto& day : json["days_of_week"]) {
        // Only the type is checked here, not the 0 to 6 range, and an empty list passes.
        if (!day.is_number_integer()) throw std::runtime_error("jour de semaine non entier");
        rule.days_of_week.push_back(day.get<int>());
    }
    rule.time = json["time"].get<std::string>();
    // The two optional members are ignored when they have another type, unlike the required ones
    // above, which throw.
    if (json.contains("mode") && json["mode"].is_string()) rule.mode = json["mode"].get<std::string>();
    if (json.contains("end_time") && json["end_time"].is_string()) rule.end_time = json["end_time"].get<std::string>();
    return rule;
}

std::string recurrence_rule_text(const RecurrenceRule& rule) {
    std::string days;
    for (std::size_t i = 0; i < rule.days_of_week.size(); ++i) {
        if (i) days += ", ";
        days += std::to_string(rule.days_of_week[i]);
    }
    // Dumping through the JSON library escapes quotes and backslashes, so the text stays valid
    // JSON whatever the string holds.
    const auto quoted = [](const std::string& s) { return nlohmann::json(s).dump(); };
    // The layout is written by hand because a compact dump would leave out the blanks. Days 0 and
    // 2 at 08:30 give {"days_of_week": [0, 2], "time": "08:30"}.
    std::string text = fmt::format("{{\"days_of_week\": [{}], \"time\": {}", days, quoted(rule.time));
    if (rule.mode) text += fmt::format(", \"mode\": {}", quoted(*rule.mode));
    if (rule.end_time) text += fmt::format(", \"end_time\": {}", quoted(*rule.end_time));
    return text + "}";
}

namespace {

// Reads an integer the lenient way the stored rules were always read: surrounding blanks and a
// sign are allowed ("9" and " 09" both read 9).
int read_int(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // The sign is already removed, so the limit is six digits; the largest value, 999999, fits an
    // int without overflow.
    if (text.empty() || text.size() > 6) throw std::runtime_error("heure illisible");
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) throw std::runtime_error("heure illisible");
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

}  // namespace

HourMinute read_hour_minute(std::string_view text) {
    const auto colon = text.find(':');
    // Exactly one colon is accepted: "9:30" reads as 9 and 30, while "930" and "09:30:00" both
    // throw.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
        throw std::runtime_error(fmt::format("heure illisible : {}", text));
    }
    // Ranges are not checked at this point, so "25:10" comes back as hour 25.
    return {read_int(text.substr(0, colon)), read_int(text.substr(colon + 1))};
}

bool is_hhmm(std::string_view t) {
    const auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
    // The size test comes first so that the fixed positions read after it exist; the short-circuit
    // order must be kept.
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
    const int hour = (t[0] - '0') * 10 + (t[1] - '0');
    const int minute = (t[3] - '0') * 10 + (t[4] - '0');
    return hour <= 23 && minute <= 59;
}

std::unique_ptr<scheduler::WeeklyTrigger> weekly_trigger(const std::vector<int>& days, std::string_view time,
                                                         const scheduler::TimeZone* zone) {
    const auto hm = read_hour_minute(time);
    // The set drops repeated days, so listing a day twice does not give it two runs.
    return std::make_unique<scheduler::WeeklyTrigger>(std::set<int>(days.begin(), days.end()), hm.hour, hm.minute,
                                                      zone);
}

std::unique_ptr<scheduler::WeeklyTrigger> build_cron_trigger(const std::optional<std::string>& rule_text,
                                                             const scheduler::TimeZone* zone) {
    // The rule's mode and end_time play no part in this trigger, which marks only the start time.
    const auto rule = parse_recurrence_rule(rule_text);
    return weekly_trigger(rule.days_of_week, rule.time, zone);
}

std::string job_id(std::int64_t schedule_id) { return fmt::format("schedule-{}", schedule_id); }
std::string job_id_end(std::int64_t schedule_id) { return fmt::format("schedule-{}-end", schedule_id); }

}  // namespace zorvel::scheduling
