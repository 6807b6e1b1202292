/*
 * Turns SIGTERM and SIGINT into a callback on the event loop. The handler writes a byte to one end
 * of a socket pair, and a notifier on the other end wakes the loop, which calls on_signal_ in
 * ordinary code. The descriptors are shared by the whole process, so only one TerminationSignals
 * may exist at a time.
 */
#include "termination_signals.hpp"

#include <QSocketNotifier>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zorvel::tray {

#ifndef _WIN32
namespace {

// The write end for the handler; a handler may only make async-signal-safe calls.
int signal_write_fd = -1;
// Negative means that nothing was set up, which the destructor checks.
int signal_read_fd = -1;

void on_termination_signal(int) {
    // The interrupted code may be about to read errno, so the value changed by write is put back.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signal_write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
    int fds[2];
    // If this fails, the handlers aren't installed and both signals keep their existing action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    signal_read_fd = fds[0];
    signal_write_fd = fds[1];
    notifier_ = new QSocketNotifier(signal_read_fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Non-blocking reads end the loop once the socket is empty. Without draining, the notifier
        // would fire again; signals already queued together lead to one call.
        while (::read(signal_read_fd, bytes, sizeof bytes) > 0) {
        }
        on_signal_();
    });
    // Installed last, when the descriptors and the notifier are ready for a signal.
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (signal_read_fd < 0) return;
    struct sigaction action {};
    // The default action comes back before the descriptors close, so the handler can't write to a
    // closed one.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The notifier goes before the descriptor it watches.
    delete notifier_;
    ::close(signal_read_fd);
    ::close(signal_write_fd);
    signal_read_fd = signal_write_fd = -1;
}
#else
// Windows ends a program through its window messages, not signals: nothing to watch here.
TerminationSignals::TerminationSignals(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {}
TerminationSignals::~TerminationSignals() = default;
#endif

}  // namespace zorvel::tray
