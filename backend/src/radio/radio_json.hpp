#pragma once
//! The one writer of the radio state and its entries as the clients read them: every member, in
//! their order (protocol.ts mirrors them, and a test holds the two together).

#include "radio/radio_state.hpp"

#include <nlohmann/json.hpp>

namespace zorvel::radio {

/// Members id, title, artist, album, duration_seconds, cover_url.
nlohmann::ordered_json to_json(const RadioTrackEntry& entry);
/// Members id, description, mode.
nlohmann::ordered_json to_json(const AnnouncementEntry& entry);
/// The object that state messages carry in `data`.
nlohmann::ordered_json to_json(const RadioState& state);

}  // namespace zorvel::radio
