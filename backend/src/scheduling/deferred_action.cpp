/*
 * Fills in the deferred action of a cinema channel in one of two shapes, a schedule target that
 * waits or a video that was cut off, and stamps it with the current UTC time. Both functions
 * commit the session themselves, so the caller cannot roll the row back afterwards.
 */
#include "scheduling/deferred_action.hpp"

#include "core/db/time_text.hpp"

#include <string>

namespace zorvel::scheduling {

void defer_for_coach(db::Session& session, std::string_view channel, std::string_view target_type,
                     std::int64_t target_id) {
    // No video id or position is given here: what waits is the schedule's target, not a
    // half-played video.
    store::replace_deferred_action(session, {.channel = std::string(channel),
                                             .cause = std::string(store::CAUSE_COACH_PRIORITY),
                                             .target_type = std::string(target_type),
                                             .target_id = target_id,
                                             .interrupted_at = db::utc_now_text()});
    session.commit();
}

void remember_interrupted_video(db::Session& session, std::string_view channel, std::int64_t video_id,
                                std::optional<double> position_seconds, std::string_view cause) {
    // The target members stay at their defaults, and a missing position is passed on as missing
    // rather than as 0.
    store::replace_deferred_action(session, {.channel = std::string(channel),
                                             .cause = std::string(cause),
                                             .video_id = video_id,
                                             .position_seconds = position_seconds,
                                             .interrupted_at = db::utc_now_text()});
    session.commit();
}

}  // namespace zorvel::scheduling
