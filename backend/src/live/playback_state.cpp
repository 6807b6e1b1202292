/*
 * Builds a channel's starting state, and reads from a state what is loaded and under which title.
 */
#include "live/playback_state.hpp"

namespace zorvel::live {

CinemaState initial_playback_state(int volume, int audio_chain_timer_seconds) {
    CinemaState state;
    state.volume = volume;
    state.audio_chain_timer_seconds = audio_chain_timer_seconds;
    return state;
}

std::optional<std::optional<std::string>> loaded_title(const CinemaState& state) {
    std::optional<std::optional<std::string>> result;
    const auto consider = [&result](const std::string& title) {
        // An entry engages the outer optional even when untitled; the inner one keeps the first
        // non-empty title. An untitled video over a background "Intro" gives "Intro".
        if (!result) result.emplace();
        if (!*result && !title.empty()) *result = title;
    };
    if (state.current_video) consider(state.current_video->title);
    if (state.current_background) consider(state.current_background->title);
    if (state.current_audio_course) consider(state.current_audio_course->title);
    return result;
}

}  // namespace zorvel::live
