/*
 * Writes, updates, removes and collects the marks of scheduled classes through the playback state
 * store. Each function that changes marks commits before it returns, so the change does not wait
 * for a later step of the caller. ScheduledClassWatch makes the writes while a class plays;
 * take_scheduled_classes reads what is left and empties the table.
 */
#include "scheduling/scheduled_class.hpp"

#include "core/db/time_text.hpp"
#include "core/store/playback_state_store.hpp"

namespace zorvel::scheduling {

void mark_scheduled_class(db::Session& session, const ScheduledClass& playing) {
    // The launch time is kept in interrupted_at, and take_scheduled_classes reads it back from
    // there into launched_at.
    store::replace_class_mark(session, {.channel = playing.channel,
                                        .video_id = playing.video_id,
                                        .position_seconds = playing.position_seconds,
                                        .target_type = playing.target_type,
                                        .target_id = playing.target_id,
                                        .interrupted_at = db::format_stored_time(playing.launched_at)});
    session.commit();
}

void update_scheduled_class(db::Session& session, std::string_view channel, std::optional<std::int64_t> video_id,
                            std::optional<double> position_seconds) {
    store::update_class_mark(session, channel, video_id, position_seconds);
    session.commit();
}

void clear_scheduled_class(db::Session& session, std::string_view channel) {
    store::delete_class_mark(session, channel);
    session.commit();
}

void clear_scheduled_classes(db::Session& session) {
    store::delete_class_marks(session);
    session.commit();
}

std::vector<ScheduledClass> take_scheduled_classes(db::Session& session) {
    std::vector<ScheduledClass> found;
    // Missing values become "" or 0, and a launch time that cannot be parsed becomes the epoch, so
    // a damaged mark is still returned.
    for (const auto& mark : store::class_marks(session)) {
        found.push_back({.channel = mark.channel.value_or(""),
                         .target_type = mark.target_type.value_or(""),
                         .target_id = mark.target_id.value_or(0),
                         .video_id = mark.video_id,
                         .position_seconds = mark.position_seconds,
                         .launched_at = db::parse_stored_time(mark.interrupted_at).value_or(Instant{})});
    }
    // Clearing comes after the copy, so an exception while reading leaves the marks in place.
    clear_scheduled_classes(session);
    return found;
}

}  // namespace zorvel::scheduling
