#pragma once
//! The radio state map (values, members in broadcast order) and the names its clients rely on.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::radio {

inline constexpr std::string_view RADIO_CHANNEL = "radio";
inline constexpr std::array<std::string_view, 3> REPEAT_MODES{"off", "playlist", "track"};
/// Entries that clients may add (queue or play next) on top of what was loaded. Every state message
/// and every position tick carries the whole order: without a bound, a client repeating one command
/// grows every message to every screen until the slowest player is dropped. A studio's evening of
/// requests stays far below it.
inline constexpr std::size_t MAX_QUEUED_TRACKS = 200;
/// The reason a refused addition gives its sender.
inline constexpr std::string_view QUEUE_FULL_REASON = "radio_queue_full";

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

/// The state of the radio. Tracks (the order and the current one) are the entries built by
/// radio_tracks; to_json() is the one writer of the members, in the order the clients read them.
struct RadioState {
    std::string state = RadioStateEnum::idle;
    std::optional<std::int64_t> playlist_id;
    std::optional<std::string> playlist_name;
    std::vector<nlohmann::ordered_json> order;
    std::optional<std::int64_t> index;
    nlohmann::ordered_json current_track = nullptr;
    double position_seconds = 0.0;
    std::optional<double> duration_seconds;
    std::int64_t volume = 100;
    bool shuffle = false;
    std::string repeat = RepeatMode::off;
    bool playing = false;
    std::int64_t crossfade_seconds = 0;
    nlohmann::ordered_json current_announcement = nullptr;
    std::int64_t tracks_since_announcement = 0;

    nlohmann::ordered_json to_json() const;
};

/// The state of a radio that nothing has touched yet.
RadioState initial_radio_state(int volume, int crossfade_seconds);

}  // namespace zorvel::radio
