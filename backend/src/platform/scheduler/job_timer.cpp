/*
 * Keeps one wake-up armed for the earliest fire time among the jobs. Each change to the job table
 * goes through rearm(), which replaces that wake-up; wake() then collects what is due, moves those
 * jobs on to their next fire time, posts the runs and rearms. Runs are separate tasks on the
 * executor holding copies of the job functions, so a job may add or remove jobs, itself included,
 * without disturbing the loop in wake(). Jobs can be added before start(), but nothing is armed
 * until then.
 */
#include "platform/scheduler/job_timer.hpp"

#include "platform/logging/logging.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <tuple>

namespace zorvel::scheduler {

namespace {

auto log() { return logging::get("zorvel.scheduler"); }

// Bounds the catching-up over missed fire times after a jump of the clock.
constexpr int MAX_MISSED_STEPS = 100000;

}  // namespace

JobTimer::JobTimer(boost::asio::any_io_executor executor, std::shared_ptr<const Clock> clock)
    : executor_(std::move(executor)), clock_(std::move(clock)), timer_(executor_), alive_(std::make_shared<bool>(true)) {
    // Stays null for a clock moved by hand, which sends rearm() to the steady timer.
    if (clock_->follows_system_time()) alarm_ = std::make_unique<WallAlarm>(executor_, [this] { wake(); });
}

JobTimer::~JobTimer() {
    // Drops the only strong reference: handlers already queued are beyond the reach of cancel(),
    // and find their weak pointer expired instead of touching a destroyed timer.
    alive_.reset();
    timer_.cancel();
}

void JobTimer::start() {
    running_ = true;
    rearm();
}

void JobTimer::shutdown() {
    running_ = false;
    jobs_.clear();
    rearm();
}

void JobTimer::add_job(std::string name, std::unique_ptr<Trigger> trigger, JobFunction function,
                       std::chrono::seconds grace) {
    // Computed before the old job is erased, so a trigger that throws here leaves that job in
    // place. A trigger with nothing to come still removes its namesake.
    auto next = trigger->first_at_or_after(clock_->now());
    jobs_.erase(name);
    if (!next) {
        log()->debug("Tâche {} sans exécution à venir : non ajoutée", name);
        rearm();
        return;
    }
    // A replacement takes a new order number, so it runs after older jobs due at the same time.
    jobs_.emplace(std::move(name), Job{std::move(trigger), std::move(function), grace, next, next_order_++});
    rearm();
}

bool JobTimer::remove_job(const std::string& name) {
    const bool removed = jobs_.erase(name) != 0;
    if (removed) rearm();
    return removed;
}

std::optional<Instant> JobTimer::next_run_time(const std::string& name) const {
    auto it = jobs_.find(name);
    if (it == jobs_.end()) return std::nullopt;
    return it->second.next_run;
}

std::vector<std::string> JobTimer::job_names() const {
    std::vector<std::string> names;
    for (const auto& [name, job] : jobs_) names.push_back(name);
    return names;
}

void JobTimer::wake() {
    if (!running_) return;
    const Instant now = clock_->now();
    struct Due {
        Instant scheduled;
        std::uint64_t order;
        std::string name;
        JobFunction function;
    };
    std::vector<Due> due;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        Job& job = it->second;
        if (!job.next_run || *job.next_run > now) {
            ++it;
            continue;
        }
        // Missed fire times are merged into the latest one.
        Instant latest = *job.next_run;
        // For a trigger firing every 10 minutes, with next_run at 10:00 and now at 10:25, latest
        // ends at 10:20 and next at 10:30: one run, 5 minutes late.
        auto next = job.trigger->next_after(latest);
        for (int steps = 0; next && *next <= now && steps < MAX_MISSED_STEPS; ++steps) {
            latest = *next;
            next = job.trigger->next_after(latest);
        }
        // True only when the step bound ended the loop. The rest of the backlog is jumped over,
        // and lateness is measured from the last time stepped to.
        if (next && *next <= now) next = job.trigger->first_at_or_after(now);
        const auto late = now - latest;
        if (late <= job.grace) {
            // The function is copied because the job may be erased just below, or replaced before
            // its run starts.
            due.push_back({latest, job.order, it->first, job.function});
        } else {
            log()->warn("Exécution de la tâche {} manquée : {} s de retard (tolérance {} s)", it->first,
                        std::chrono::duration_cast<std::chrono::seconds>(late).count(), job.grace.count());
        }
        job.next_run = next;
        if (!next) it = jobs_.erase(it);
        else ++it;
    }
    // The map yields jobs by name, so the promised order has to be restored here.
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return std::tie(a.scheduled, a.order) < std::tie(b.scheduled, b.order);
    });
    for (auto& d : due) run(d.name, std::move(d.function), d.scheduled);
    rearm();
}

void JobTimer::run(const std::string& name, JobFunction function, Instant scheduled) {
    boost::asio::post(executor_, [alive = std::weak_ptr<bool>(alive_), name, function = std::move(function),
                                  scheduled] {
        if (alive.expired()) return;
        try {
            function(scheduled);
        } catch (const std::exception& e) {
            log()->error("Erreur dans la tâche {} : {}", name, e.what());
        } catch (...) {
            log()->error("Erreur inconnue dans la tâche {}", name);
        }
    });
}

void JobTimer::rearm() {
    // A completion already queued can still reach wake(), which goes by the clock and so starts
    // nothing early.
    timer_.cancel();
    if (alarm_) alarm_->clear();
    if (!running_ || jobs_.empty()) return;
    std::optional<Instant> earliest;
    for (const auto& [name, job] : jobs_) {
        if (job.next_run && (!earliest || *job.next_run < *earliest)) earliest = job.next_run;
    }
    if (!earliest) return;
    if (alarm_ && alarm_->set(*earliest)) return;
    const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(*earliest - clock_->now());
    // A fire time already past gives a negative delay; zero makes wake() follow through the loop,
    // not by recursion.
    timer_.expires_after(std::max(delay, std::chrono::steady_clock::duration::zero()));
    timer_.async_wait([this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& ec) {
        if (ec || alive.expired()) return;
        wake();
    });
}

}  // namespace zorvel::scheduler
