#include "core/playback/countdown.hpp"

#include <algorithm>

namespace zorvel::core {

Countdown::Countdown(boost::asio::any_io_executor executor, StepTimer::Duration step)
    : timer_(std::move(executor)), step_(step) {}

void Countdown::start(double seconds, Tick on_tick, Finish on_finish) {
    timer_.stop();
    remaining_ = seconds;
    on_tick_ = std::move(on_tick);
    on_finish_ = std::move(on_finish);
    if (remaining_ > 0) {
        timer_.start(step_, step_, [this] { return step(); });
    } else {
        timer_.start(StepTimer::Duration::zero(), step_, [this] { return finish(); });
    }
}

bool Countdown::step() {
    const auto generation = timer_.generation();
    remaining_ -= 1;
    on_tick_(std::max(0.0, remaining_));
    // The tick's broadcast may have led to a cancel or a restart: this run is then over.
    if (timer_.generation() != generation) return false;
    if (remaining_ > 0) return true;
    return finish();
}

bool Countdown::finish() {
    // Forget the run before continuing, so that the continuation sees no countdown running and may
    // start a new one.
    timer_.stop();
    auto on_finish = std::move(on_finish_);
    on_finish();
    return false;
}

}  // namespace zorvel::core
