#include "radio/radio_state.hpp"

#include <algorithm>

namespace zorvel::radio {

using nlohmann::ordered_json;

bool is_repeat_mode(std::string_view mode) {
    return std::find(REPEAT_MODES.begin(), REPEAT_MODES.end(), mode) != REPEAT_MODES.end();
}

ordered_json initial_radio_state(int volume, int crossfade_seconds) {
    // Inserted in the order the clients read them; later assignments keep that order.
    ordered_json state = ordered_json::object();
    state["state"] = RadioStateEnum::idle;
    state["playlist_id"] = nullptr;
    state["playlist_name"] = nullptr;
    state["order"] = ordered_json::array();
    state["index"] = nullptr;
    state["current_track"] = nullptr;
    state["position_seconds"] = 0.0;
    state["duration_seconds"] = nullptr;
    state["volume"] = volume;
    state["shuffle"] = false;
    state["repeat"] = RepeatMode::off;
    state["playing"] = false;
    state["crossfade_seconds"] = crossfade_seconds;
    state["current_announcement"] = nullptr;
    state["tracks_since_announcement"] = 0;
    return state;
}

}  // namespace zorvel::radio
