#include "live/playback_state.hpp"

namespace zorvel::live {

using nlohmann::ordered_json;

bool is_audio_chain_mode(std::string_view mode) {
    return mode == AudioChainMode::automatic || mode == AudioChainMode::timer || mode == AudioChainMode::manual;
}

ordered_json initial_playback_state(int volume, int audio_chain_timer_seconds) {
    // The members are inserted in the order the clients read them; assignments later keep that order.
    ordered_json state = ordered_json::object();
    state["state"] = PlaybackStateEnum::waiting;
    state["current_video"] = nullptr;
    state["position_seconds"] = 0.0;
    state["volume"] = volume;
    state["speed"] = 1.0;
    state["playlist_id"] = nullptr;
    state["playlist_name"] = nullptr;
    state["playlist_items"] = nullptr;
    state["playlist_index"] = nullptr;
    state["playlist_waiting_remaining"] = nullptr;
    state["current_background"] = nullptr;
    state["current_audio_course"] = nullptr;
    state["audio_tracks"] = nullptr;
    state["audio_track_index"] = nullptr;
    state["audio_playing"] = false;
    state["audio_position_seconds"] = 0.0;
    state["audio_chain_mode"] = AudioChainMode::automatic;
    state["audio_chain_timer_seconds"] = audio_chain_timer_seconds;
    state["audio_chain_wait_remaining"] = nullptr;
    return state;
}

std::optional<std::optional<std::string>> loaded_title(const ordered_json& state) {
    std::optional<std::optional<std::string>> result;
    for (const char* key : {"current_video", "current_background", "current_audio_course"}) {
        const auto entry = state.find(key);
        if (entry == state.end() || !entry->is_object()) continue;
        if (!result) result.emplace();
        const auto title = entry->find("title");
        if (!*result && title != entry->end() && title->is_string() && !title->get_ref<const std::string&>().empty())
            *result = title->get<std::string>();
    }
    return result;
}

}  // namespace zorvel::live
