#pragma once
//! The deferred action a schedule leaves on a cinema channel (a playback_state row, one per channel).

#include "core/db/session.hpp"
#include "core/store/playback_state_store.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvel::scheduling {

/// Replaces the channel's row by "the schedule of this target waits for coach mode to end".
void defer_for_coach(db::Session& session, std::string_view channel, std::string_view target_type,
                     std::int64_t target_id);
/// Replaces the channel's row by "this video was interrupted at this position" (by a schedule, or
/// by a hard stop of the service for `cause` store::CAUSE_SERVICE_INTERRUPTED).
void remember_interrupted_video(db::Session& session, std::string_view channel, std::int64_t video_id,
                                std::optional<double> position_seconds, std::string_view cause = store::CAUSE_SCHEDULE);

}  // namespace zorvel::scheduling
