#pragma once
//! A whole-second countdown (waiting period between videos, audio chain wait) that a replacement silences.

#include "core/playback/step_timer.hpp"

#include <functional>

namespace zorvel::core {

/// Counts `seconds` down by one at each step, reporting what is left (never below 0) after each step, then
/// calls the finish function. A countdown that is cancelled or restarted never ticks nor finishes again,
/// even when its timer had already expired. A countdown of 0 or less finishes after the current event
/// loop turn, never inside start(), so that whoever started it has announced the start first.
class Countdown {
public:
    using Tick = std::function<void(double remaining)>;
    using Finish = std::function<void()>;

    Countdown(boost::asio::any_io_executor executor, StepTimer::Duration step);

    void start(double seconds, Tick on_tick, Finish on_finish);
    void cancel() { timer_.stop(); }
    bool running() const { return timer_.running(); }

private:
    bool step();
    bool finish();

    StepTimer timer_;
    StepTimer::Duration step_;
    double remaining_ = 0.0;
    Tick on_tick_;
    Finish on_finish_;
};

}  // namespace zorvel::core
