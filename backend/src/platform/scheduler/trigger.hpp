#pragma once
//! When a job of the job timer runs: once at an instant, or every week at a local wall-clock time.

#include "platform/scheduler/clock.hpp"

#include <array>
#include <optional>
#include <set>

namespace zorvel::scheduler {

class TimeZone;

class Trigger {
public:
    virtual ~Trigger() = default;
    /// The first fire time not earlier than `from`; nullopt when the trigger never fires again.
    virtual std::optional<Instant> first_at_or_after(Instant from) const = 0;
    /// The first fire time strictly after `after`.
    std::optional<Instant> next_after(Instant after) const {
        return first_at_or_after(after + std::chrono::microseconds(1));
    }
};

class OneShotTrigger final : public Trigger {
public:
    explicit OneShotTrigger(Instant at) : at_(at) {}
    std::optional<Instant> first_at_or_after(Instant from) const override;

private:
    Instant at_;
};

/// Fires at second 0 of hour:minute of the zone's wall clock on the chosen weekdays (0 = Monday ...
/// 6 = Sunday).
///
/// Daylight-saving days: a time skipped when the clocks go forward fires once, at the instant the
/// clocks jump (the first valid instant after it, 03:00 for a 02:30 in Europe/Paris); a time that
/// happens twice when the clocks go back fires once, at its first occurrence (summer time).
class WeeklyTrigger final : public Trigger {
public:
    WeeklyTrigger(std::set<int> days_of_week, int hour, int minute, const TimeZone* zone);
    std::optional<Instant> first_at_or_after(Instant from) const override;

private:
    std::array<bool, 7> days_{};
    int hour_, minute_;
    const TimeZone* zone_;
};

}  // namespace zorvel::scheduler
