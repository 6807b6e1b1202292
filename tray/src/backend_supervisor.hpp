//! Keeps ZorvelBackend running as a child of the tray: restarts it when it ends or stops answering.
#pragma once

#include "addresses.hpp"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace zorvel::tray {

inline constexpr int HEALTH_POLL_INTERVAL_SECONDS = 30;
inline constexpr int HEALTH_FAILURES_BEFORE_RESTART = 3;

/// The supervision timings; tests shorten them.
struct SupervisorOptions {
    QString health_url = zorvel::tray::health_url();
    std::chrono::milliseconds restart_pause{2000};
    std::chrono::milliseconds poll_interval{HEALTH_POLL_INTERVAL_SECONDS * 1000};
    std::chrono::milliseconds poll_timeout{5000};
    int failures_before_restart = HEALTH_FAILURES_BEFORE_RESTART;
    /// How long destruction waits for the two threads before leaving them to end on their own: long
    /// enough for a health request under way to finish while the application object still exists,
    /// and for the back end to end in order after its termination request.
    std::chrono::milliseconds shutdown_wait{6000};
};

/// Two background threads: "zorvel-tray-supervisor" starts the child and starts it again after it
/// ends; "zorvel-tray-health" polls the health address and forces a restart after repeated failures.
/// Every operation is thread-safe. Once stop() is called no child is ever started again.
class BackendSupervisor {
public:
    explicit BackendSupervisor(QStringList backend_command, SupervisorOptions options = {});
    ~BackendSupervisor();
    BackendSupervisor(const BackendSupervisor&) = delete;
    BackendSupervisor& operator=(const BackendSupervisor&) = delete;

    void start();
    void stop();
    /// Ends the current child; the supervision thread starts a new one after the usual pause.
    void restart_now();
    /// True while a child exists and has not ended.
    bool is_running() const;

    /// After stop(): waits until both threads have ended; false when `timeout` passed first.
    bool wait_until_stopped(std::chrono::milliseconds timeout) const;

    const QStringList& backend_command() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace zorvel::tray
