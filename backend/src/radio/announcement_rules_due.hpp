#pragma once
//! Which time-based announcement rule is due: the announcement timer's memory of past firings.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::radio {

/// An enabled "every_x_minutes" or "fixed_times" rule, as the timer reads it.
struct TimedRule {
    std::int64_t id = 0;
    std::string rule_type;
    std::optional<std::int64_t> interval_minutes;
    std::optional<std::string> times_of_day;  // JSON text of a list of "HH:MM"
};

/// The local minute of a check: "HH:MM", and the key "YYYY-MM-DD HH:MM" that a fixed time fires once for.
struct LocalMinute {
    std::string hhmm;
    std::string key;
};

/// The last firing (or first sighting) of each rule, for the life of the process; entries survive
/// changes to their rule and are never removed.
class DueRuleMemory {
public:
    /// Goes through `rules` in order and answers the first that is due, recording its firing; the rules
    /// after it are not looked at. Throws std::exception on a `times_of_day` that is not a JSON list of
    /// texts; the entries changed before stay changed.
    std::optional<std::int64_t> take_due_rule(const std::vector<TimedRule>& rules, double monotonic_seconds,
                                              const LocalMinute& minute);

private:
    std::map<std::int64_t, double> last_minutes_fire_;
    std::map<std::int64_t, std::string> last_fixed_fire_;
};

}  // namespace zorvel::radio
