#pragma once
//! Settings and timings the radio playback state reads: setting getters and the position loop's lengths.

#include <chrono>
#include <functional>

namespace zorvel::radio {

/// Getters over the live settings, read once when the manager is created. An empty getter means the
/// setting's default.
struct RadioSettings {
    std::function<int()> volume_default;     // setting radio_volume_default, default 100
    std::function<int()> crossfade_seconds;  // setting radio_crossfade_seconds, default 4
};

/// Lengths of the position loop. Production uses the defaults; tests shorten them.
struct RadioTiming {
    /// Period of the position broadcast loop.
    std::chrono::steady_clock::duration position_period = std::chrono::seconds(1);
    /// How long a position report from the player keeps the position ticks flowing.
    std::chrono::steady_clock::duration position_freshness = std::chrono::seconds(5);
    /// The clock that ages position reports; the steady clock when empty (tests move one by hand).
    std::function<std::chrono::steady_clock::time_point()> position_clock;
    /// Pause between two checks of the announcement timer (tests shorten it).
    std::chrono::steady_clock::duration announcement_check_period = std::chrono::seconds(10);
};

int read_radio_volume_default(const RadioSettings& settings);
int read_radio_crossfade_seconds(const RadioSettings& settings);

}  // namespace zorvel::radio
