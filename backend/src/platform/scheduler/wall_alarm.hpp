#pragma once
//! An alarm at an instant of the wall clock, on the event loop.
//!
//! A steady timer measures an interval, not a wall-clock time: NTP slewing the clock, a manual
//! setting or a night of suspend would all move the moment it rings away from the time a schedule
//! names, and waking every few seconds to look again costs the idle machine. The alarm is a
//! CLOCK_REALTIME timerfd armed at an absolute time, so the kernel rings it at that wall-clock time,
//! and with TFD_TIMER_CANCEL_ON_SET it also rings when the clock is set, so that its owner can work
//! out its next time afresh.

#include "platform/scheduler/clock.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <functional>
#include <memory>

namespace zorvel::scheduler {

class WallAlarm {
public:
    /// `on_ring` runs on the loop when the time is reached or the clock was set; it is never called
    /// after the alarm is gone.
    WallAlarm(boost::asio::any_io_executor executor, std::function<void()> on_ring);
    ~WallAlarm();
    WallAlarm(const WallAlarm&) = delete;
    WallAlarm& operator=(const WallAlarm&) = delete;

    /// Rings at `at` (at once when it has passed); replaces any earlier time. False, logged, when the
    /// kernel refused the time: the owner then keeps time by other means.
    bool set(Instant at);
    /// Rings no more until set again.
    void clear();

private:
    void wait();

    boost::asio::posix::stream_descriptor descriptor_;
    std::function<void()> on_ring_;
    bool waiting_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace zorvel::scheduler
