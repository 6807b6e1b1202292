/*
 * Two detached threads share one State: the first starts the child and blocks until it exits, the
 * second probes the health address. The health thread never starts anything itself; it only asks
 * the child to end, which makes the first thread's wait return and leads to the usual pause and
 * restart. One lock guards the child pointer, the stop flag and the thread count, while the slow
 * work, waiting for the exit and probing, runs outside it.
 */
#include "backend_supervisor.hpp"

#include "child_process.hpp"
#include "health_probe.hpp"
#include "log.hpp"
#include "thread_name.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray.supervisor")};

QString seconds_text(std::chrono::milliseconds duration) {
    // 2000 ms gives "2" and 1500 ms gives "1.5".
    return QString::number(static_cast<double>(duration.count()) / 1000.0);
}

}  // namespace

struct BackendSupervisor::State {
    // The command and the options are written only in the constructor, before a thread exists, so
    // the threads may read them without the lock.
    QStringList command;
    SupervisorOptions options;

    mutable std::mutex lock;
    std::condition_variable wake;              // ends the pauses early when stop is requested
    mutable std::condition_variable finished;  // signalled as each thread ends
    std::shared_ptr<ChildProcess> child;       // the current or last child; shared with the waiting thread
    bool stop_requested = false;
    int live_threads = 0;

    void supervise();
    void poll_health();
    void restart_now();
    bool is_running() const;
    void thread_ended();
};

void BackendSupervisor::State::supervise() {
    set_current_thread_name("zorvel-tray-supervisor");
    for (;;) {
        std::shared_ptr<ChildProcess> current;
        {
            // Deciding and starting under the lock is what guarantees that no child follows a stop.
            std::lock_guard guard(lock);
            if (stop_requested) break;
            QString error;
            std::unique_ptr<ChildProcess> started = ChildProcess::start(command, error);
            if (!started) {
                logger.error(QStringLiteral("Impossible de démarrer ZorvelBackend (%1) : %2")
                                 .arg(command.join(QLatin1Char(' ')), error));
                break;
            }
            child = std::move(started);
            current = child;
        }
        logger.info(QStringLiteral("ZorvelBackend démarré (pid=%1)").arg(current->pid()));
        // Waits without the lock, otherwise stop() and is_running() would block for the child's
        // whole life. The local shared_ptr keeps the object alive meanwhile.
        current->wait_for_exit();

        std::unique_lock guard(lock);
        if (stop_requested) break;
        logger.warning(QStringLiteral("ZorvelBackend s'est arrêté — relance dans %1s").arg(seconds_text(options.restart_pause)));
        // The lock is released during the pause. The predicate keeps a spurious wake-up from
        // shortening it, and after a stop the check at the top of the loop ends the thread.
        wake.wait_for(guard, options.restart_pause, [this] { return stop_requested; });
    }
    thread_ended();
}

void BackendSupervisor::State::poll_health() {
    set_current_thread_name("zorvel-tray-health");
    int failures = 0;
    for (;;) {
        {
            std::unique_lock guard(lock);
            // True means stop, false means that the interval has passed. The wait comes before the
            // probe, so with the defaults a back end that hangs from the start is terminated at
            // the third probe, a little after 90 s.
            if (wake.wait_for(guard, options.poll_interval, [this] { return stop_requested; })) break;
        }
        // A child that is down awaits its restart: polling it would only count that pause.
        if (!is_running()) {
            failures = 0;
            continue;
        }
        // Only consecutive failures count: fail, fail, success, fail leaves 1, not 3.
        failures = health_answers_ok(options.health_url, options.poll_timeout) ? 0 : failures + 1;
        if (failures >= options.failures_before_restart) {
            logger.warning(QStringLiteral("/api/health en échec %1 fois de suite — redémarrage forcé du backend").arg(failures));
            // The next child gets the full number of failures again.
            failures = 0;
            restart_now();
        }
    }
    thread_ended();
}

void BackendSupervisor::State::restart_now() {
    std::lock_guard guard(lock);
    if (child) child->request_termination();
}

bool BackendSupervisor::State::is_running() const {
    std::lock_guard guard(lock);
    return child && !child->has_ended();
}

void BackendSupervisor::State::thread_ended() {
    std::lock_guard guard(lock);
    --live_threads;
    finished.notify_all();
}

BackendSupervisor::BackendSupervisor(QStringList backend_command, SupervisorOptions options)
    : state_(std::make_shared<State>()) {
    state_->command = std::move(backend_command);
    state_->options = std::move(options);
}

BackendSupervisor::~BackendSupervisor() {
    stop();
    // The threads hold the state themselves, so one still waiting on a slow child can be left to end
    // on its own instead of holding the tray open.
    wait_until_stopped(state_->options.shutdown_wait);
}

void BackendSupervisor::start() {
    {
        std::lock_guard guard(state_->lock);
        if (state_->live_threads > 0) return;  // already supervising
        state_->stop_requested = false;
        // Set before the threads exist, so that a wait right after start() cannot see zero and
        // return too early.
        state_->live_threads = 2;
    }
    // Each thread captures its own copy of the shared_ptr, not the supervisor, which may be
    // destroyed first.
    std::thread([state = state_] { state->supervise(); }).detach();
    std::thread([state = state_] { state->poll_health(); }).detach();
}

void BackendSupervisor::stop() {
    std::lock_guard guard(state_->lock);
    // supervise() starts and stores a child under this same lock, so it either sees the flag or
    // has already stored the child that is terminated below.
    state_->stop_requested = true;
    if (state_->child) state_->child->request_termination();
    state_->wake.notify_all();
}

void BackendSupervisor::restart_now() { state_->restart_now(); }

bool BackendSupervisor::is_running() const { return state_->is_running(); }

bool BackendSupervisor::wait_until_stopped(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(state_->lock);
    return state_->finished.wait_for(guard, timeout, [this] { return state_->live_threads == 0; });
}

const QStringList& BackendSupervisor::backend_command() const { return state_->command; }

}  // namespace zorvel::tray
