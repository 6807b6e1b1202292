/*
 * Finds the timed rule that fires at a check and notes the firing in the same step. One map holds
 * monotonic seconds for the interval rules, the other minute keys for the fixed times, both by
 * rule id.
 */
#include "radio/announcement_rules_due.hpp"

#include "core/db/enums.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zorvel::radio {

namespace rule_type = db::radio_announcement_rule_type;

std::optional<std::int64_t> DueRuleMemory::take_due_rule(const std::vector<TimedRule>& rules, double m,
                                                         const LocalMinute& minute) {
    for (const auto& rule : rules) {
        if (rule.rule_type == rule_type::every_x_minutes) {
            // The interval starts when the rule is first seen, not at a wall-clock boundary.
            const auto [entry, fresh] = last_minutes_fire_.try_emplace(rule.id, m);
            // With an interval of 10 minutes, a rule first seen at second 100 is due from second
            // 700.
            if (m - entry->second >= static_cast<double>(rule.interval_minutes.value_or(0)) * 60.0) {
                entry->second = m;
                return rule.id;
            }
        } else if (rule.rule_type == rule_type::fixed_times) {
            std::vector<std::string> times;
            if (rule.times_of_day) times = nlohmann::json::parse(*rule.times_of_day).get<std::vector<std::string>>();
            if (std::find(times.begin(), times.end(), minute.hhmm) == times.end()) continue;
            auto& last = last_fixed_fire_[rule.id];
            // Of two rules set for 08:00 the first fires, is skipped here at the next check within
            // that minute, and so lets the second have its turn.
            if (last == minute.key) continue;
            last = minute.key;
            return rule.id;
        }
    }
    return std::nullopt;
}

}  // namespace zorvel::radio
