#pragma once
//! Radio track entries (the form of a track inside the radio state), read through the radio stores.

#include "core/db/session.hpp"
#include "core/store/radio_track_store.hpp"
#include "radio/radio_state.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvel::radio {

/// The entry of a track; its cover_url is "/radio/tracks/{id}/cover" when the track has a cover.
RadioTrackEntry radio_track_entry(const store::RadioTrackInfo& track);
std::vector<RadioTrackEntry> radio_track_entries(const std::vector<store::RadioTrackInfo>& tracks);

/// The entries of a radio playlist in ascending item position (equal positions in the order the items
/// were added), without the items whose track no longer exists.
std::vector<RadioTrackEntry> playlist_track_entries(db::Session& session, std::int64_t playlist_id);

/// Every track of the radio library, by id.
std::vector<RadioTrackEntry> library_track_entries(db::Session& session);

/// The entry of one track, or nothing when it does not exist.
std::optional<RadioTrackEntry> find_track_entry(db::Session& session, std::int64_t track_id);

}  // namespace zorvel::radio
