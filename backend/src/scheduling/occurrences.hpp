#pragma once
//! Schedules expanded into the concrete runs of a time window, with their per-day overrides applied.

#include "core/db/session.hpp"
#include "scheduling/schedule_store.hpp"
#include "scheduling/target_lookup.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::scheduler {
class TimeZone;
}

namespace zorvel::scheduling {

inline constexpr std::size_t MAX_OCCURRENCES_PER_SCHEDULE = 1000;

struct Occurrence {
    std::int64_t schedule_id = 0;
    std::string channel;
    std::string schedule_type;
    Instant run_at;
    /// Rendered run_at: UTC for one-time schedules, the wall clock of the zone for weekly ones.
    std::string run_at_text;
    std::string target_type;
    std::int64_t target_id = 0;
    TargetTitle title;
    bool is_override = false;
    std::optional<std::string> override_action;
    std::optional<std::int64_t> override_id;
};

/// The runs of `schedules` between `start` and `end` inclusive, by run time; runs at the same
/// instant keep the order of `schedules`. `active` is not looked at. Each weekly schedule yields
/// at most MAX_OCCURRENCES_PER_SCHEDULE runs. Throws when a weekly rule cannot make a trigger.
std::vector<Occurrence> expand_occurrences(db::Session& session, const std::vector<ScheduleRecord>& schedules,
                                           Instant start, Instant end, const scheduler::TimeZone* zone);

/// Members schedule_id, channel, schedule_type, run_at, target_type, target_id, title, program,
/// is_override, override_action, override_id.
nlohmann::ordered_json occurrence_json(const Occurrence& occurrence);

}  // namespace zorvel::scheduling
