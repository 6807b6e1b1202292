#pragma once
//! The state map of a cinema channel (values, members in broadcast order) and the "state_change" message.

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace zorvel::live {

inline constexpr std::array<std::string_view, 2> CHANNELS{"cable", "network"};
inline constexpr std::string_view DEFAULT_CHANNEL = "cable";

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

/// The client's own time stamp of a command, echoed unchanged; absent (or null) means none.
using ClientTs = std::optional<nlohmann::ordered_json>;

/// The state of a channel that nothing has touched yet.
nlohmann::ordered_json initial_playback_state(int volume, int audio_chain_timer_seconds);

/// {event, cause, channel, data, [client_ts], [play_intro]}; `data` is copied.
nlohmann::ordered_json state_message(std::string_view cause, std::string_view channel,
                                     const nlohmann::ordered_json& data, const ClientTs& client_ts,
                                     std::optional<bool> play_intro = std::nullopt);

}  // namespace zorvel::live
