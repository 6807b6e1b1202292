#include "radio/radio_state.hpp"

#include "core/playback/json_values.hpp"

#include <algorithm>

namespace zorvel::radio {

using nlohmann::ordered_json;

bool is_repeat_mode(std::string_view mode) {
    return std::find(REPEAT_MODES.begin(), REPEAT_MODES.end(), mode) != REPEAT_MODES.end();
}

ordered_json RadioState::to_json() const {
    // Inserted in the order the clients read them.
    ordered_json out = ordered_json::object();
    out["state"] = state;
    out["playlist_id"] = core::or_null(playlist_id);
    out["playlist_name"] = core::or_null(playlist_name);
    out["order"] = order;
    out["index"] = core::or_null(index);
    out["current_track"] = current_track;
    out["position_seconds"] = position_seconds;
    out["duration_seconds"] = core::or_null(duration_seconds);
    out["volume"] = volume;
    out["shuffle"] = shuffle;
    out["repeat"] = repeat;
    out["playing"] = playing;
    out["crossfade_seconds"] = crossfade_seconds;
    out["current_announcement"] = current_announcement;
    out["tracks_since_announcement"] = tracks_since_announcement;
    return out;
}

RadioState initial_radio_state(int volume, int crossfade_seconds) {
    return {.volume = volume, .crossfade_seconds = crossfade_seconds};
}

}  // namespace zorvel::radio
