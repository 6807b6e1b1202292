#pragma once
//! The announcement timer: every 10 seconds on the event loop, plays a random announcement over the
//! music when an "every_x_minutes" or "fixed_times" rule is due. While no such rule is enabled it
//! sleeps until the rules change, so that an idle studio computer is not woken for nothing.

#include "core/db/engine.hpp"
#include "platform/scheduler/clock.hpp"
#include "radio/announcement_rules_due.hpp"
#include "radio/radio_manager.hpp"
#include "radio/random_source.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace zorvel::scheduler {
class TimeZone;
}

namespace zorvel::radio {

inline constexpr double CHECK_INTERVAL_SECONDS = 10.0;

/// The local minute of an instant in `zone`.
LocalMinute local_minute(scheduler::Instant now, const scheduler::TimeZone* zone);

struct AnnouncementTimerOptions {
    boost::asio::any_io_executor loop;
    /// The database work of each check runs here: the loop never waits on SQLite.
    boost::asio::any_io_executor workers;
    std::shared_ptr<db::Engine> engine;
    RandomSource random;
    std::chrono::steady_clock::duration check_interval =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(CHECK_INTERVAL_SECONDS));
    /// Wall clock of the fixed times and, when set, of the intervals too (tests drive it by hand); the
    /// system and steady clocks when null.
    std::shared_ptr<const scheduler::Clock> clock;
    /// The zone of the fixed times; the machine's when null.
    const scheduler::TimeZone* zone = nullptr;
};

class AnnouncementTimer {
public:
    AnnouncementTimer(RadioPlaybackManager& radio, AnnouncementTimerOptions options);
    ~AnnouncementTimer();
    AnnouncementTimer(const AnnouncementTimer&) = delete;
    AnnouncementTimer& operator=(const AnnouncementTimer&) = delete;

    /// start_radio_announcement_scheduler: starts the task unless it runs. On the loop.
    void start();
    /// stop_radio_announcement_scheduler: ends the task; a check in progress ends at its next step
    /// without playing anything. On the loop.
    void stop();
    bool running() const;

    /// The announcement rules were written (created, changed, deleted). On the loop. A timer asleep
    /// for want of rules checks at once, which is when it first sees a new rule.
    void rules_changed();
    /// True while the last check found no enabled time-based rule and nothing has changed since.
    bool waiting_for_rules() const;

private:
    struct Task;
    boost::asio::awaitable<void> run(std::shared_ptr<Task> task);
    boost::asio::awaitable<void> check_rules(const std::shared_ptr<Task>& task);
    double monotonic_seconds() const;

    RadioPlaybackManager& radio_;
    AnnouncementTimerOptions options_;
    DueRuleMemory memory_;
    std::shared_ptr<Task> task_;
};

}  // namespace zorvel::radio
