#pragma once
//! The state of a cinema channel: its values, the names of its enumerations, and what a stop ends.

#include "core/playback/name_table.hpp"
#include "core/playback/state_message.hpp"
#include "live/playback_entries.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::live {

/// Values of the `state` member.
enum class CinemaStateName {
    waiting,
    playing,
    paused,
    coach_mode,
    /// Known to clients and to the scheduler's checks; no operation of the manager sets it.
    offline,
    playlist_waiting,
    background,
};

inline constexpr core::NameTable<CinemaStateName, 7> CINEMA_STATE_NAMES{{{
    {CinemaStateName::waiting, "waiting"},
    {CinemaStateName::playing, "playing"},
    {CinemaStateName::paused, "paused"},
    {CinemaStateName::coach_mode, "coach_mode"},
    {CinemaStateName::offline, "offline"},
    {CinemaStateName::playlist_waiting, "playlist_waiting"},
    {CinemaStateName::background, "background"},
}}};

/// Values of `audio_chain_mode`: how the coach goes from one track to the next.
enum class AudioChainMode { automatic, timer, manual };

inline constexpr core::NameTable<AudioChainMode, 3> AUDIO_CHAIN_MODE_NAMES{{{
    {AudioChainMode::automatic, "auto"},
    {AudioChainMode::timer, "timer"},
    {AudioChainMode::manual, "manual"},
}}};

constexpr std::string_view name_of(CinemaStateName value) { return CINEMA_STATE_NAMES.name(value); }
constexpr std::string_view name_of(AudioChainMode value) { return AUDIO_CHAIN_MODE_NAMES.name(value); }

using core::ClientTs;
using core::state_message;

/// The state of a cinema channel. playback_json writes it, with every member in the order the clients
/// read them.
struct CinemaState {
    CinemaStateName state = CinemaStateName::waiting;
    std::optional<VideoEntry> current_video;
    double position_seconds = 0.0;
    std::int64_t volume = 100;
    double speed = 1.0;
    std::optional<std::int64_t> playlist_id;
    std::optional<std::string> playlist_name;
    std::optional<std::vector<VideoEntry>> playlist_items;
    std::optional<std::int64_t> playlist_index;
    std::optional<double> playlist_waiting_remaining;
    std::optional<BackgroundEntry> current_background;
    std::optional<AudioCourseEntry> current_audio_course;
    std::optional<std::vector<AudioTrackEntry>> audio_tracks;
    std::optional<std::int64_t> audio_track_index;
    bool audio_playing = false;
    double audio_position_seconds = 0.0;
    AudioChainMode audio_chain_mode = AudioChainMode::automatic;
    std::int64_t audio_chain_timer_seconds = 0;
    std::optional<double> audio_chain_wait_remaining;
};

/// The state of a channel that nothing has touched yet.
CinemaState initial_playback_state(int volume, int audio_chain_timer_seconds);

/// What a stop of this state ends, for its activity row: nothing when nothing is loaded, else the
/// title of the video, background or audio course (the first one with a title), if any.
std::optional<std::optional<std::string>> loaded_title(const CinemaState& state);

}  // namespace zorvel::live
