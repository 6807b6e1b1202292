#pragma once
//! The mark of the class a schedule launched on a cinema channel, kept in playback_state while it
//! plays (the video shown and its position) and removed when it ends, is stopped or replaced, or
//! when the service stops cleanly. A mark found at start is a class a hard stop cut off.

#include "core/db/session.hpp"
#include "scheduling/schedule_time.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::scheduling {

struct ScheduledClass {
    std::string channel;
    std::string target_type;  // "video" or "playlist"
    std::int64_t target_id = 0;
    std::optional<std::int64_t> video_id;  // the video on the screen
    std::optional<double> position_seconds;
    Instant launched_at;
};

/// Replaces the channel's mark.
void mark_scheduled_class(db::Session& session, const ScheduledClass& playing);
/// The video the channel's mark shows now, and where it is.
void update_scheduled_class(db::Session& session, std::string_view channel, std::optional<std::int64_t> video_id,
                            std::optional<double> position_seconds);
void clear_scheduled_class(db::Session& session, std::string_view channel);
void clear_scheduled_classes(db::Session& session);
/// Every mark, removed from the table.
std::vector<ScheduledClass> take_scheduled_classes(db::Session& session);

}  // namespace zorvel::scheduling
