//! A child program started with an argument list, which one thread waits for while others may end it.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace zorvel::tray {

/// Creation flag that keeps a Windows console program from opening a console window.
inline constexpr unsigned long CREATE_NO_WINDOW_FLAG = 134217728;

/// The Windows command line that hands `arguments` unchanged to a program parsing it the usual way
/// (quotes around arguments with spaces or tabs, backslashes doubled only before a quote).
QString windows_command_line(const QStringList& arguments);

/// A started child inheriting the standard streams and the environment. Thread-safe: one thread
/// blocks in wait_for_exit() while others call request_termination() or has_ended(); the process is
/// reaped under the lock, so a termination request can never reach a recycled process id.
class ChildProcess {
public:
    /// Starts `command` (program then arguments); null with `error` filled when it cannot start.
    static std::unique_ptr<ChildProcess> start(const QStringList& command, QString& error);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    long long pid() const { return pid_; }

    /// Blocks until the child ends; returns its exit status (128 + signal number for a signal).
    int wait_for_exit();

    /// The platform's termination request: SIGTERM on POSIX systems, forced termination on Windows.
    void request_termination();

    bool has_ended();

private:
    struct Native;
    ChildProcess(long long pid, std::unique_ptr<Native> native);

    long long pid_;
    std::unique_ptr<Native> native_;
    std::mutex lock_;
    bool ended_ = false;
    int exit_status_ = 0;
};

}  // namespace zorvel::tray
