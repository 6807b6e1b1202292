#pragma once
//! The radio state (values, entries, the names of its enumerations) and the names its clients rely on.

#include "core/playback/channel.hpp"
#include "core/playback/name_table.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::radio {

inline constexpr std::string_view RADIO_CHANNEL = core::channel_name(core::Channel::radio);
/// Entries that clients may add (queue or play next) on top of what was loaded. Every state message
/// and every position tick carries the whole order: without a bound, a client repeating one command
/// grows every message to every screen until the slowest player is dropped. A studio's evening of
/// requests stays far below it.
inline constexpr std::size_t MAX_QUEUED_TRACKS = 200;
/// The reason a refused addition gives its sender.
inline constexpr std::string_view QUEUE_FULL_REASON = "radio_queue_full";

/// Values of the `state` member.
enum class RadioStateName { idle, playing, paused, announcing };

inline constexpr core::NameTable<RadioStateName, 4> RADIO_STATE_NAMES{{{
    {RadioStateName::idle, "idle"},
    {RadioStateName::playing, "playing"},
    {RadioStateName::paused, "paused"},
    {RadioStateName::announcing, "announcing"},
}}};

/// Values of `repeat`.
enum class RepeatMode { off, playlist, track };

inline constexpr core::NameTable<RepeatMode, 3> REPEAT_MODE_NAMES{{{
    {RepeatMode::off, "off"},
    {RepeatMode::playlist, "playlist"},
    {RepeatMode::track, "track"},
}}};

/// How an announcement meets the music.
enum class AnnouncementMode {
    /// The track has ended; the announcement plays alone and the next track waits for its end.
    wait_end,
    /// The music goes on underneath, lowered by the player.
    duck,
};

inline constexpr core::NameTable<AnnouncementMode, 2> ANNOUNCEMENT_MODE_NAMES{{{
    {AnnouncementMode::wait_end, "wait_end"},
    {AnnouncementMode::duck, "duck"},
}}};

constexpr std::string_view name_of(RadioStateName value) { return RADIO_STATE_NAMES.name(value); }
constexpr std::string_view name_of(RepeatMode value) { return REPEAT_MODE_NAMES.name(value); }
constexpr std::string_view name_of(AnnouncementMode value) { return ANNOUNCEMENT_MODE_NAMES.name(value); }

// The entries the state holds, with the members the clients read in the order they read them;
// radio_json writes them.

/// A track of the radio library, as the order and the current track hold it (radio_tracks builds it).
struct RadioTrackEntry {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<double> duration_seconds;
    std::optional<std::string> cover_url;
};

/// The announcement that plays now.
struct AnnouncementEntry {
    std::int64_t id = 0;
    std::string description;
    AnnouncementMode mode = AnnouncementMode::duck;
};

/// The state of the radio. radio_json writes it, with every member in the order the clients read them.
struct RadioState {
    RadioStateName state = RadioStateName::idle;
    std::optional<std::int64_t> playlist_id;
    std::optional<std::string> playlist_name;
    std::vector<RadioTrackEntry> order;
    std::optional<std::int64_t> index;
    std::optional<RadioTrackEntry> current_track;
    double position_seconds = 0.0;
    std::optional<double> duration_seconds;
    std::int64_t volume = 100;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::off;
    bool playing = false;
    std::int64_t crossfade_seconds = 0;
    std::optional<AnnouncementEntry> current_announcement;
    std::int64_t tracks_since_announcement = 0;
};

/// The state of a radio that nothing has touched yet.
RadioState initial_radio_state(int volume, int crossfade_seconds);

}  // namespace zorvel::radio
