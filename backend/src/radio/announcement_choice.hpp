#pragma once
//! Which announcement plays: the every-N-tracks check at a track end and the choice of a manual one.

#include "core/db/session.hpp"
#include "radio/radio_manager.hpp"
#include "radio/random_source.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvel::radio {

/// The enabled announcements, by id.
std::vector<AnnouncementRef> enabled_announcements(db::Session& session);

/// One enabled announcement drawn uniformly, or nothing when none is enabled.
std::optional<AnnouncementRef> random_enabled_announcement(db::Session& session, const RandomSource& random);

/// The announcement due after `tracks_since_announcement` finished tracks: when an enabled every-N-tracks
/// rule has N <= the count (a null or 0 N counting as 1), a random enabled announcement; else nothing.
std::optional<AnnouncementRef> due_wait_end_announcement(db::Session& session, std::int64_t tracks_since_announcement,
                                                         const RandomSource& random);

/// The announcement a manual request names: the enabled one with that id when `announcement_id` is given
/// (present, not null, not 0) — nothing when it is missing or disabled — else a random enabled one.
std::optional<AnnouncementRef> resolve_announcement(db::Session& session, const nlohmann::ordered_json* announcement_id,
                                                    const RandomSource& random);

}  // namespace zorvel::radio
