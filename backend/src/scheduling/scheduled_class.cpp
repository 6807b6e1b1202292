#include "scheduling/scheduled_class.hpp"

#include "core/db/time_text.hpp"
#include "live/interrupted_playback.hpp"

namespace zorvel::scheduling {

namespace {

std::string cause() { return std::string(live::CAUSE_SCHEDULED_CLASS_PLAYING); }

}  // namespace

void mark_scheduled_class(db::Session& session, const ScheduledClass& playing) {
    session.execute("DELETE FROM playback_state WHERE channel = ? AND cause = ?", {playing.channel, cause()});
    session.execute("INSERT INTO playback_state (video_id, position_seconds, target_type, target_id, cause, channel, "
                    "interrupted_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {db::nullable(playing.video_id), db::nullable(playing.position_seconds), playing.target_type,
                     playing.target_id, cause(), playing.channel, db::format_stored_time(playing.launched_at)});
    session.commit();
}

void update_scheduled_class(db::Session& session, std::string_view channel, std::optional<std::int64_t> video_id,
                            std::optional<double> position_seconds) {
    session.execute("UPDATE playback_state SET video_id = ?, position_seconds = ? WHERE channel = ? AND cause = ?",
                    {db::nullable(video_id), db::nullable(position_seconds), std::string(channel), cause()});
    session.commit();
}

void clear_scheduled_class(db::Session& session, std::string_view channel) {
    session.execute("DELETE FROM playback_state WHERE channel = ? AND cause = ?", {std::string(channel), cause()});
    session.commit();
}

void clear_scheduled_classes(db::Session& session) {
    session.execute("DELETE FROM playback_state WHERE cause = ?", {cause()});
    session.commit();
}

std::vector<ScheduledClass> take_scheduled_classes(db::Session& session) {
    std::vector<ScheduledClass> found;
    for (const auto& row : session.query("SELECT video_id, position_seconds, target_type, target_id, channel, "
                                         "interrupted_at FROM playback_state WHERE cause = ? ORDER BY id",
                                         {cause()})) {
        found.push_back({.channel = row.get_text("channel"),
                         .target_type = row.get_opt_text("target_type").value_or(""),
                         .target_id = row.get_opt_int("target_id").value_or(0),
                         .video_id = row.get_opt_int("video_id"),
                         .position_seconds = row.get_opt_double("position_seconds"),
                         .launched_at = db::parse_stored_time(row.get_text("interrupted_at")).value_or(Instant{})});
    }
    clear_scheduled_classes(session);
    return found;
}

}  // namespace zorvel::scheduling
