#include "live/playback_state.hpp"

#include "core/playback/json_values.hpp"

namespace zorvel::live {

using core::or_null;
using nlohmann::ordered_json;

bool is_audio_chain_mode(std::string_view mode) {
    return mode == AudioChainMode::automatic || mode == AudioChainMode::timer || mode == AudioChainMode::manual;
}

ordered_json CinemaState::to_json() const {
    // Inserted in the order the clients read them.
    ordered_json out = ordered_json::object();
    out["state"] = state;
    out["current_video"] = current_video;
    out["position_seconds"] = position_seconds;
    out["volume"] = volume;
    out["speed"] = speed;
    out["playlist_id"] = or_null(playlist_id);
    out["playlist_name"] = or_null(playlist_name);
    out["playlist_items"] = or_null(playlist_items);
    out["playlist_index"] = or_null(playlist_index);
    out["playlist_waiting_remaining"] = or_null(playlist_waiting_remaining);
    out["current_background"] = current_background;
    out["current_audio_course"] = current_audio_course;
    out["audio_tracks"] = or_null(audio_tracks);
    out["audio_track_index"] = or_null(audio_track_index);
    out["audio_playing"] = audio_playing;
    out["audio_position_seconds"] = audio_position_seconds;
    out["audio_chain_mode"] = audio_chain_mode;
    out["audio_chain_timer_seconds"] = audio_chain_timer_seconds;
    out["audio_chain_wait_remaining"] = or_null(audio_chain_wait_remaining);
    return out;
}

CinemaState initial_playback_state(int volume, int audio_chain_timer_seconds) {
    return {.volume = volume, .audio_chain_timer_seconds = audio_chain_timer_seconds};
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
