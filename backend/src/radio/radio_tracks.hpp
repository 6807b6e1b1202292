#pragma once
//! Radio track entries (the form of a track inside the radio state) read from the radio tables.

#include "core/db/row.hpp"
#include "core/db/session.hpp"
#include "radio/radio_state.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvel::radio {

/// The columns radio_track_entry reads, qualified by the alias `t` of radio_tracks, for SELECT lists.
inline constexpr const char* RADIO_TRACK_COLUMNS =
    "t.id, t.title, t.artist, t.album, t.duration_seconds, t.cover_path";

/// The entry of a row holding RADIO_TRACK_COLUMNS (or every column of radio_tracks); its cover_url is
/// "/radio/tracks/{id}/cover" when the track has a cover.
RadioTrackEntry radio_track_entry(const db::Row& row);
std::vector<RadioTrackEntry> radio_track_entries(const std::vector<db::Row>& rows);

/// The entries of a radio playlist in ascending item position (equal positions in the order the items
/// were added), without the items whose track no longer exists.
std::vector<RadioTrackEntry> playlist_track_entries(db::Session& session, std::int64_t playlist_id);

/// Every track of the radio library, by id.
std::vector<RadioTrackEntry> library_track_entries(db::Session& session);

/// The entry of one track, or nothing when it does not exist.
std::optional<RadioTrackEntry> find_track_entry(db::Session& session, std::int64_t track_id);

}  // namespace zorvel::radio
