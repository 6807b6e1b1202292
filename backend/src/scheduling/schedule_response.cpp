/*
 * Turns one stored schedule into the JSON object that the API answers, joining the row with the
 * title of its target, its parsed recurrence rule and the number of its overrides. A rule that
 * fails to parse is logged and then treated as absent, so the answer is still built.
 */
#include "scheduling/schedule_response.hpp"

#include "core/playback/json_values.hpp"
#include "scheduling/recurrence_rule.hpp"
#include "platform/logging/logging.hpp"
#include "scheduling/target_lookup.hpp"

namespace zorvel::scheduling {

using core::or_null;

nlohmann::ordered_json schedule_response(db::Session& session, const ScheduleRecord& s) {
    const auto title = resolve_target_title(session, s.target_type, s.target_id);
    // Stays empty for a schedule without a rule and for one whose rule does not parse, so both
    // give null for days_of_week, time_of_day and end_time.
    std::optional<RecurrenceRule> rule;
    if (s.recurrence_rule) {
        try {
            rule = parse_recurrence_rule(s.recurrence_rule);
        } catch (const std::exception& e) {
            // The timer skips such a schedule too (and says so when it loads it); the list still
            // shows it, without days or time, so that it can be corrected or deleted.
            logging::get("zorvel.scheduler")
                ->warn("Programmation {} : règle de récurrence illisible ({})", s.id, e.what());
        }
    }
    const auto overrides = count_overrides(session, s.id);
    // An ordered_json keeps the order of insertion, so the members go out in the order of these
    // assignments.
    nlohmann::ordered_json j;
    j["id"] = s.id;
    j["channel"] = s.channel;
    j["target_type"] = s.target_type;
    j["target_id"] = s.target_id;
    j["target_title"] = or_null(title.title);
    j["target_program"] = or_null(title.program);
    j["schedule_type"] = s.schedule_type;
    j["run_at"] = s.run_at ? nlohmann::ordered_json(iso_utc(*s.run_at)) : nlohmann::ordered_json(nullptr);
    j["days_of_week"] = rule ? nlohmann::ordered_json(rule->days_of_week) : nlohmann::ordered_json(nullptr);
    j["time_of_day"] = rule ? nlohmann::ordered_json(rule->time) : nlohmann::ordered_json(nullptr);
    j["active"] = s.active;
    j["override_count"] = overrides;
    j["end_time"] = rule ? or_null(rule->end_time) : nlohmann::ordered_json(nullptr);
    // Without a rule this is false, not null: a one-time schedule shows null days and "is_24_7":
    // false.
    j["is_24_7"] = rule && rule->mode == MODE_24_7;
    return j;
}

}  // namespace zorvel::scheduling
