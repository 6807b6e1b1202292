#pragma once
//! Settings and timings a cinema playback state reads: live setting getters and the lengths of its timer steps.

#include <chrono>
#include <functional>

namespace zorvel::live {

/// Getters over the live settings, read at the moment a value is needed (creation of a manager, start of a
/// waiting period), so that a change made through the settings page applies to what starts next. An empty
/// getter means the setting's default.
struct PlaybackSettings {
    std::function<int()> volume_default;             // default 100
    std::function<int()> wait_time_between_courses;  // default 10 (seconds)
    std::function<int()> audio_chain_timer_seconds;  // default 20
};

/// Lengths of the timer steps. Production uses the defaults; tests shorten them.
struct PlaybackTiming {
    /// One "second" of a waiting period or of an audio chain wait.
    std::chrono::steady_clock::duration countdown_step = std::chrono::seconds(1);
    /// Period of the position broadcast loop.
    std::chrono::steady_clock::duration position_period = std::chrono::milliseconds(250);
    /// How long a position report from the kiosk keeps the position ticks flowing.
    std::chrono::steady_clock::duration position_freshness = std::chrono::milliseconds(2500);
    /// The clock that ages position reports; the steady clock when empty (tests move one by hand).
    std::function<std::chrono::steady_clock::time_point()> position_clock;
};

int read_volume_default(const PlaybackSettings& settings);
int read_wait_time_between_courses(const PlaybackSettings& settings);
int read_audio_chain_timer_seconds(const PlaybackSettings& settings);

}  // namespace zorvel::live
