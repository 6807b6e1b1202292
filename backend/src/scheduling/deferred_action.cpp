#include "scheduling/deferred_action.hpp"

#include "core/db/time_text.hpp"
#include "live/interrupted_playback.hpp"

#include <string>

namespace zorvel::scheduling {

namespace {

// The mark of the scheduled class playing there is no deferred action and stays.
void clear_channel(db::Session& session, std::string_view channel) {
    session.execute("DELETE FROM playback_state WHERE channel = ? AND (cause IS NULL OR cause <> ?)",
                    {std::string(channel), std::string(live::CAUSE_SCHEDULED_CLASS_PLAYING)});
}

}  // namespace

void defer_for_coach(db::Session& session, std::string_view channel, std::string_view target_type,
                     std::int64_t target_id) {
    clear_channel(session, channel);
    session.execute("INSERT INTO playback_state (target_type, target_id, cause, channel, interrupted_at) "
                    "VALUES (?, ?, ?, ?, ?)",
                    {std::string(target_type), target_id, std::string(CAUSE_COACH_PRIORITY), std::string(channel),
                     db::utc_now_text()});
    session.commit();
}

void remember_interrupted_video(db::Session& session, std::string_view channel, std::int64_t video_id,
                                std::optional<double> position_seconds, std::string_view cause) {
    clear_channel(session, channel);
    session.execute("INSERT INTO playback_state (video_id, position_seconds, cause, channel, interrupted_at) "
                    "VALUES (?, ?, ?, ?, ?)",
                    {video_id, db::nullable(position_seconds), std::string(cause), std::string(channel),
                     db::utc_now_text()});
    session.commit();
}

}  // namespace zorvel::scheduling
