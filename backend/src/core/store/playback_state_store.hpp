#pragma once
//! The `playback_state` table. It holds two kinds of rows per cinema channel, told apart by their
//! cause: the deferred action a schedule left there (at most one is shown: the newest), and the
//! mark of the class a schedule launched, kept while it plays so that a hard stop of the service
//! can offer it again at the next start. The mark is no deferred action: replacing, reading or
//! dismissing the deferred action never touches it, and the reverse.

#include "core/db/session.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::store {

/// A schedule waits for coach mode to end: the row names its target.
inline constexpr std::string_view CAUSE_COACH_PRIORITY = "coach_priority";
/// A schedule interrupted a video: the row names the video and its position.
inline constexpr std::string_view CAUSE_SCHEDULE = "schedule";
/// A hard stop cut a scheduled class off: a row of the same form as CAUSE_SCHEDULE.
inline constexpr std::string_view CAUSE_SERVICE_INTERRUPTED = "service_interrupted";
/// The mark of the scheduled class playing on the channel.
inline constexpr std::string_view CAUSE_SCHEDULED_CLASS_PLAYING = "scheduled_class";

struct PlaybackStateRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> video_id{};
    std::optional<double> position_seconds{};
    std::optional<std::string> target_type{};
    std::optional<std::int64_t> target_id{};
    std::optional<std::string> cause{};
    std::optional<std::string> channel{};
    std::string interrupted_at{};  // as stored
};

/// A row to write; `interrupted_at` is stored as given.
struct NewPlaybackState {
    std::string channel{};
    std::string cause{};
    std::optional<std::int64_t> video_id{};
    std::optional<double> position_seconds{};
    std::optional<std::string> target_type{};
    std::optional<std::int64_t> target_id{};
    std::string interrupted_at{};
};

/// The channel's newest deferred action.
std::optional<PlaybackStateRow> newest_deferred_action(db::Session& session, std::string_view channel);
/// Takes the channel's deferred actions out and writes `action` in their place; its cause must not
/// be CAUSE_SCHEDULED_CLASS_PLAYING.
void replace_deferred_action(db::Session& session, const NewPlaybackState& action);
void delete_playback_state(db::Session& session, std::int64_t id);

/// Replaces the channel's mark; `mark.cause` is ignored.
void replace_class_mark(db::Session& session, const NewPlaybackState& mark);
/// The video the channel's mark shows now, and where it is.
void update_class_mark(db::Session& session, std::string_view channel, std::optional<std::int64_t> video_id,
                       std::optional<double> position_seconds);
void delete_class_mark(db::Session& session, std::string_view channel);
void delete_class_marks(db::Session& session);
/// Every mark, oldest first.
std::vector<PlaybackStateRow> class_marks(db::Session& session);

}  // namespace zorvel::store
