#pragma once
//! The state map of a cinema channel: its values and its members in broadcast order.

#include "core/playback/channel.hpp"
#include "core/playback/state_message.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace zorvel::live {

inline constexpr std::string_view DEFAULT_CHANNEL = core::channel_name(core::Channel::cable);

/// Values of the `state` member.
struct PlaybackStateEnum {
    static constexpr const char* waiting = "waiting";
    static constexpr const char* playing = "playing";
    static constexpr const char* paused = "paused";
    static constexpr const char* coach_mode = "coach_mode";
    /// Known to clients and to the scheduler's checks; no operation of the manager sets it.
    static constexpr const char* offline = "offline";
    static constexpr const char* playlist_waiting = "playlist_waiting";
    static constexpr const char* background = "background";
};

/// Values of `audio_chain_mode`.
struct AudioChainMode {
    static constexpr const char* automatic = "auto";
    static constexpr const char* timer = "timer";
    static constexpr const char* manual = "manual";
};

bool is_audio_chain_mode(std::string_view mode);

using core::ClientTs;
using core::state_message;

/// The state of a channel that nothing has touched yet.
nlohmann::ordered_json initial_playback_state(int volume, int audio_chain_timer_seconds);

}  // namespace zorvel::live
