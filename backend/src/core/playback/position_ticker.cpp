/*
 * Keeps a timer armed only while the ticker is enabled, the state sounds and the last report is
 * fresh. Enabling and reports both lead to poke, which arms the timer; step checks the conditions
 * again at each expiry.
 */
#include "core/playback/position_ticker.hpp"

namespace zorvel::core {

PositionTicker::PositionTicker(boost::asio::any_io_executor executor, Timing timing, std::function<bool()> sounding,
                               std::function<void()> tick, Clock clock)
    : timer_(std::move(executor)), timing_(timing), sounding_(std::move(sounding)), tick_(std::move(tick)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void PositionTicker::enable() {
    enabled_ = true;
    poke();
}

void PositionTicker::disable() {
    // The last report is kept, so enabling again soon can resume the ticks at once.
    enabled_ = false;
    timer_.stop();
}

void PositionTicker::note_report() {
    last_report_ = clock_();
    poke();
}

void PositionTicker::poke() {
    // A running timer is left alone, since restarting it at each report would keep pushing the
    // next tick back.
    if (!armed() && due()) timer_.start(timing_.period, timing_.period, [this] { return step(); });
}

// Without a report yet, nothing is fresh.
bool PositionTicker::fresh() const { return last_report_ && clock_() - *last_report_ < timing_.freshness; }

bool PositionTicker::step() {
    if (!due()) return false;  // asleep until the next report or change
    tick_();
    return true;
}

}  // namespace zorvel::core
