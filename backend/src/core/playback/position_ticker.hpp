#pragma once
//! The periodic position broadcast of a playback state (cinema channels, radio), asleep while nothing plays.

#include "core/playback/step_timer.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace zorvel::core {

/// Sends a state's position once per period while the state sounds and the player's last position report
/// is fresh. Otherwise no timer is armed at all: an idle service, or a screen whose player fell silent,
/// costs no wake-up. A report, or a change of the state (poke), arms it again.
///
/// Enabled between the service's start and stop sequences. Freshness is read from an injected clock, so
/// that tests move time instead of waiting. Used from the event loop thread only.
class PositionTicker {
public:
    using Duration = StepTimer::Duration;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Timing {
        Duration period;
        /// How long a position report keeps the ticks flowing.
        Duration freshness;
    };

    /// `sounding` tells whether the state plays something whose position moves; `tick` sends one position
    /// message. A null `clock` means the steady clock.
    PositionTicker(boost::asio::any_io_executor executor, Timing timing, std::function<bool()> sounding,
                   std::function<void()> tick, Clock clock = {});

    void enable();
    void disable();
    bool enabled() const { return enabled_; }
    /// True while a timer is armed, that is while ticks are flowing.
    bool armed() const { return timer_.running(); }

    /// The player reported its position.
    void note_report();
    /// The state changed: starts the ticks if it now sounds with a fresh report. Ticks that no longer
    /// apply end by themselves at their next step.
    void poke();

private:
    bool fresh() const;
    bool due() const { return enabled_ && sounding_() && fresh(); }
    bool step();

    StepTimer timer_;
    Timing timing_;
    std::function<bool()> sounding_;
    std::function<void()> tick_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> last_report_;
    bool enabled_ = false;
};

}  // namespace zorvel::core
