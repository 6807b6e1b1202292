#pragma once
//! The radio state map (values, members in broadcast order) and the names its clients rely on.

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace zorvel::radio {

inline constexpr std::string_view RADIO_CHANNEL = "radio";
inline constexpr std::array<std::string_view, 3> REPEAT_MODES{"off", "playlist", "track"};

/// Values of the `state` member.
struct RadioStateEnum {
    static constexpr const char* idle = "idle";
    static constexpr const char* playing = "playing";
    static constexpr const char* paused = "paused";
    static constexpr const char* announcing = "announcing";
};

/// Values of `repeat`.
struct RepeatMode {
    static constexpr const char* off = "off";
    static constexpr const char* playlist = "playlist";
    static constexpr const char* track = "track";
};

/// How an announcement meets the music.
struct AnnouncementMode {
    /// The track has ended; the announcement plays alone and the next track waits for its end.
    static constexpr const char* wait_end = "wait_end";
    /// The music goes on underneath, lowered by the player.
    static constexpr const char* duck = "duck";
};

bool is_repeat_mode(std::string_view mode);

/// The state of a radio that nothing has touched yet.
nlohmann::ordered_json initial_radio_state(int volume, int crossfade_seconds);

}  // namespace zorvel::radio
