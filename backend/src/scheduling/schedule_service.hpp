#pragma once
//! The schedule timer of the service: one job per active schedule (and per radio window end),
//! and what runs when a job fires.

#include "core/db/engine.hpp"
#include "platform/scheduler/job_timer.hpp"
#include "scheduling/schedule_store.hpp"
#include "scheduling/scheduled_class_watch.hpp"
#include "scheduling/target_launch.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace zorvel::scheduler {
class TimeZone;
}

namespace zorvel::scheduling {

inline constexpr std::chrono::seconds MISFIRE_GRACE_SECONDS{60};

struct ScheduleServiceOptions {
    std::shared_ptr<db::Engine> engine;
    boost::asio::any_io_executor executor;  // the event loop
    /// Where the jobs do their database work and launches; on the loop itself when empty.
    boost::asio::any_io_executor workers;
    std::shared_ptr<const scheduler::Clock> clock;  // the system clock when null
    const scheduler::TimeZone* zone = nullptr;           // the machine's zone when null
    LaunchContext launch;
    /// Follows the classes the schedules launch, so that one cut off by a hard stop of the service
    /// is taken up again at the next start; none in tests that do not need it.
    std::shared_ptr<ScheduledClassWatch> classes;
    /// The setting radio_autostart_on_boot, read when the service starts.
    std::function<bool()> radio_autostart_on_boot = [] { return true; };
};

/// Lives on the event loop: every member is called on the loop's thread, except the steps of the
/// start and stop that read or write the database, as said below. Nothing about jobs is
/// stored; start_scheduler rebuilds them from the schedules table, computing every trigger from
/// the current time (runs missed while the service was stopped are not caught up).
class ScheduleService {
public:
    explicit ScheduleService(ScheduleServiceOptions options);

    /// The start in three steps, so that the database work stays off the loop: the active schedules
    /// are read on the workers, the timer is armed with them on the loop, and the classes a hard
    /// stop cut off are taken up on the workers (resume_cut_off_classes).
    std::vector<ScheduleRecord> load_active_schedules() const;
    void arm_timer(const std::vector<ScheduleRecord>& schedules);
    void take_up_cut_off_classes();
    /// The three steps above on the calling thread, for a caller that is its own loop.
    void start_scheduler();
    /// The stop in two steps: on the loop, every job is forgotten without waiting for running ones
    /// and no class is followed any more; on the workers, the marks of the classes are removed, so
    /// that a clean stop leaves no class to take up.
    void stop_timer();
    void clear_class_marks();
    /// Both on the calling thread.
    void stop_scheduler();
    bool running() const { return timer_ != nullptr; }

    /// (Re)creates or removes the start job and the end job of one schedule.
    void sync_schedule_job(const ScheduleRecord& schedule);
    void remove_schedule_job(std::int64_t schedule_id);
    void remove_end_schedule_job(std::int64_t schedule_id);

    /// Launches the schedule's target, or its replacement on the day of `scheduled`.
    void fire_schedule(std::int64_t schedule_id, Instant scheduled);
    /// Brings the radio back to its default music at the end of a radio window.
    void fire_schedule_end(std::int64_t schedule_id);
    /// At service start: the default radio music when the radio is idle.
    void autostart_default_radio_playlist();

    const scheduler::Clock& clock() const { return *clock_; }
    /// The event loop the service lives on.
    const boost::asio::any_io_executor& executor() const { return options_.executor; }
    const scheduler::TimeZone* zone() const { return zone_; }
    /// The running timer (tests wake it after moving a manual clock); null when stopped.
    scheduler::JobTimer* timer() { return timer_.get(); }

private:
    void sync_end_job(const ScheduleRecord& schedule);
    /// A class launched at most MISFIRE_GRACE_SECONDS ago is launched again, as a late run of its
    /// schedule would be; an older one is offered for resume at the video and position last saved.
    void resume_cut_off_classes();
    /// Runs a job's work on the workers, so that a busy database holds up that job alone.
    void run_job(std::function<void()> work);
    void remove_jobs(std::int64_t schedule_id);
    /// Default playlist, else the whole library shuffled, else the radio stops.
    void restore_default_radio(db::Session& session);

    ScheduleServiceOptions options_;
    std::shared_ptr<const scheduler::Clock> clock_;
    const scheduler::TimeZone* zone_;
    std::unique_ptr<scheduler::JobTimer> timer_;
};

}  // namespace zorvel::scheduling
