#pragma once
//! The JSON answers of the schedule API built from stored rows.

#include "core/db/session.hpp"
#include "scheduling/schedule_store.hpp"

#include <nlohmann/json.hpp>

namespace zorvel::scheduling {

/// Members id, channel, target_type, target_id, target_title, target_program, schedule_type, run_at,
/// days_of_week, time_of_day, active, override_count, end_time, is_24_7. A stored rule that cannot
/// be read shows as a weekly schedule without days or time, so that one bad row does not hide the list.
nlohmann::ordered_json schedule_response(db::Session& session, const ScheduleRecord& schedule);

}  // namespace zorvel::scheduling
