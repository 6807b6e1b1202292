#pragma once
//! Waits for dropped entries to settle on timers of one small thread of its own, so that a slow
//! copy holds no import worker: an entry reaches its pool only once it has arrived.

#include "media/watched/size_settling.hpp"

#include <functional>
#include <memory>

namespace zorvel::media {

class SettleTimers {
public:
    using Measure = std::function<SizeReading()>;
    /// Told the outcome and, when settled, the size that settled.
    using Done = std::function<void(SettleOutcome, std::uintmax_t size)>;

    explicit SettleTimers(SettlingRules rules);
    ~SettleTimers();
    SettleTimers(const SettleTimers&) = delete;
    SettleTimers& operator=(const SettleTimers&) = delete;

    /// Runs `task` on the timers' thread (a few file-system checks, never an import).
    void post(std::function<void()> task);
    /// Reads `measure` now and then after each wait, until an outcome; `done` runs on the
    /// timers' thread. Safe from any thread.
    void settle(Measure measure, Done done);
    /// Drops the waits in progress (their entries stay where they are) and ends the thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zorvel::media
