#pragma once
//! The state map of a cinema channel: its values and its members in broadcast order.

#include "core/playback/channel.hpp"
#include "core/playback/state_message.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// The state of a cinema channel. The entries it holds (the video, the background, the course, the
/// playlist's videos and the course's tracks) are the objects built by playback_entries; to_json() is
/// the one writer of the members, in the order the clients read them.
struct CinemaState {
    std::string state = PlaybackStateEnum::waiting;
    nlohmann::ordered_json current_video = nullptr;
    double position_seconds = 0.0;
    std::int64_t volume = 100;
    double speed = 1.0;
    std::optional<std::int64_t> playlist_id;
    std::optional<std::string> playlist_name;
    std::optional<std::vector<nlohmann::ordered_json>> playlist_items;
    std::optional<std::int64_t> playlist_index;
    std::optional<double> playlist_waiting_remaining;
    nlohmann::ordered_json current_background = nullptr;
    nlohmann::ordered_json current_audio_course = nullptr;
    std::optional<std::vector<nlohmann::ordered_json>> audio_tracks;
    std::optional<std::int64_t> audio_track_index;
    bool audio_playing = false;
    double audio_position_seconds = 0.0;
    std::string audio_chain_mode = AudioChainMode::automatic;
    std::int64_t audio_chain_timer_seconds = 0;
    std::optional<double> audio_chain_wait_remaining;

    nlohmann::ordered_json to_json() const;
};

/// The state of a channel that nothing has touched yet.
CinemaState initial_playback_state(int volume, int audio_chain_timer_seconds);

/// What a stop of this state ends, for its activity row: nothing when nothing is loaded, else the
/// title of the video, background or audio course (the first one with a title), if any.
std::optional<std::optional<std::string>> loaded_title(const nlohmann::ordered_json& state);

}  // namespace zorvel::live
