#pragma once
//! A row of the schedules table as the scheduler and the API use it.

#include "core/db/session.hpp"
#include "scheduling/schedule_time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::scheduling {

inline constexpr std::string_view DEFAULT_CHANNEL = "cable";

struct ScheduleRecord {
    std::int64_t id = 0;
    std::string target_type;
    std::int64_t target_id = 0;
    std::string schedule_type;
    std::optional<std::string> recurrence_rule;
    std::optional<Instant> run_at;  // UTC
    bool active = true;
    std::string channel = std::string(DEFAULT_CHANNEL);

    bool recurring() const;
};

/// "cable", "network" and "radio": the channels a schedule can name.
bool is_schedule_channel(std::string_view channel);

std::optional<ScheduleRecord> find_schedule(db::Session& session, std::int64_t id);
/// Active schedules by ascending id, only those of `channel` when it is a schedule channel.
std::vector<ScheduleRecord> active_schedules(db::Session& session, const std::optional<std::string>& channel = {});
/// Every schedule by descending id, only those of `channel` when it is a schedule channel.
std::vector<ScheduleRecord> all_schedules_newest_first(db::Session& session, const std::optional<std::string>& channel);

}  // namespace zorvel::scheduling
