#pragma once
//! Named jobs run on the event loop at the fire times of their triggers, with a grace time for late runs.

#include "platform/scheduler/clock.hpp"
#include "platform/scheduler/trigger.hpp"
#include "platform/scheduler/wall_alarm.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::scheduler {

/// Runs one job; receives the fire time the run belongs to (not the moment it actually starts).
using JobFunction = std::function<void(Instant scheduled)>;

/// Lives on the event loop: every member is called on the loop's thread, and jobs run there as
/// posted tasks. An error escaping a job is logged and ends that run only.
///
/// Late runs: when the timer finds a job due, it merges every missed fire time into the latest
/// one; that run happens if it starts at most `grace` after its fire time and is skipped (and
/// logged) otherwise. Jobs due together run in the order of their fire times, then in the order
/// they were added. A job whose trigger fires no more is forgotten.
///
/// On the system clock the timer sleeps on a wall-clock alarm until the next fire time, however far
/// off, and wakes early only when the clock is set; with no job it does not wake at all. A clock
/// that tests drive by hand is followed with a steady timer, and the tests call wake() after each move.
class JobTimer {
public:
    JobTimer(boost::asio::any_io_executor executor, std::shared_ptr<const Clock> clock);
    ~JobTimer();
    JobTimer(const JobTimer&) = delete;
    JobTimer& operator=(const JobTimer&) = delete;

    void start();
    /// Forgets every job; runs already posted still happen. No wait for running jobs.
    void shutdown();
    bool running() const { return running_; }

    /// Adds the job, replacing a job of the same name; its first fire time is computed from now.
    void add_job(std::string name, std::unique_ptr<Trigger> trigger, JobFunction function,
                 std::chrono::seconds grace);
    /// False when no job has this name.
    bool remove_job(const std::string& name);
    bool has_job(const std::string& name) const { return jobs_.count(name) != 0; }
    std::optional<Instant> next_run_time(const std::string& name) const;
    std::vector<std::string> job_names() const;

    /// Runs what is due by the clock now and rearms. The timer calls it itself; tests that move a
    /// ManualClock call it after each move.
    void wake();

    const Clock& clock() const { return *clock_; }

private:
    struct Job {
        std::unique_ptr<Trigger> trigger;
        JobFunction function;
        std::chrono::seconds grace;
        std::optional<Instant> next_run;
        std::uint64_t order;
    };
    void rearm();
    void run(const std::string& name, JobFunction function, Instant scheduled);

    boost::asio::any_io_executor executor_;
    std::shared_ptr<const Clock> clock_;
    boost::asio::steady_timer timer_;
    std::unique_ptr<WallAlarm> alarm_;  // on the system clock only
    std::map<std::string, Job> jobs_;
    std::uint64_t next_order_ = 0;
    bool running_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace zorvel::scheduler
