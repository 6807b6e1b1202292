#pragma once
//! The one writer of the cinema state and its entries as the clients read them: every member, in
//! their order (protocol.ts mirrors them, and a test holds the two together).

#include "live/playback_entries.hpp"
#include "live/playback_state.hpp"

#include <nlohmann/json.hpp>

namespace zorvel::live {

/// Members id, title, duration_seconds, program, thumbnail_url.
nlohmann::ordered_json to_json(const VideoEntry& entry);
/// Members id, title, is_image.
nlohmann::ordered_json to_json(const BackgroundEntry& entry);
/// Members id, number, title, duration_seconds, then for a playlist's track background_id,
/// background_title, background_is_image.
nlohmann::ordered_json to_json(const AudioTrackEntry& entry);
/// Members id, title, program, background_id.
nlohmann::ordered_json to_json(const AudioCourseEntry& entry);
/// The object that state messages carry in `data`.
nlohmann::ordered_json to_json(const CinemaState& state);

}  // namespace zorvel::live
