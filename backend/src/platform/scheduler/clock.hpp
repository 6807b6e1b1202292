#pragma once
//! The wall clock of the job timer: the system's, or one that tests set and advance by hand.

#include <atomic>
#include <chrono>

namespace zorvel::scheduler {

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    /// True when now() is the system's wall clock, which the kernel can wake us at.
    virtual bool follows_system_time() const { return false; }
};

class SystemClock final : public Clock {
public:
    Instant now() const override;
    bool follows_system_time() const override { return true; }
};

/// Stands still until told otherwise; readable from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Instant start) : now_(start.time_since_epoch().count()) {}
    Instant now() const override { return Instant(std::chrono::microseconds(now_.load())); }
    void set(Instant instant) { now_.store(instant.time_since_epoch().count()); }
    void advance(std::chrono::microseconds by) { now_.fetch_add(by.count()); }

private:
    std::atomic<std::chrono::microseconds::rep> now_;
};

}  // namespace zorvel::scheduler
