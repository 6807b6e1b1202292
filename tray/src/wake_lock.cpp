/*
 * Ties a macOS wake lock to another process by polling for it by name. Once the host reports a
 * process id, caffeinate is started on it and the search ends. The calling thread is blocked until
 * then or until the time-out, which leaves just a warning.
 */
#include "wake_lock.hpp"

#include "log.hpp"

#include <thread>

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray")};

/// Seconds as Python prints a float: "5.0", "0.25".
QString seconds_text(std::chrono::milliseconds duration) {
    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    // Whole seconds come out without a point: 5000 ms gives "5", which the next step turns into
    // "5.0".
    QString text = QString::number(seconds);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

}  // namespace

// With -w, caffeinate exits by itself when that process ends, so nothing here has to release the
// lock.
QStringList caffeinate_arguments(long long pid) {
    return {QStringLiteral("-d"), QStringLiteral("-i"), QStringLiteral("-w"), QString::number(pid)};
}

void caffeinate_after_launch(Host& host, const QString& process_name, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto pid = host.find_process(process_name)) {
            host.start_detached(QStringLiteral("caffeinate"), caffeinate_arguments(*pid));
            return;
        }
        // Tested after the lookup, so even a zero time-out gets one attempt.
        if (std::chrono::steady_clock::now() >= deadline) break;
        // The browser appears a moment after "open" returns; this thread has nothing else to wait on.
        std::this_thread::sleep_for(interval);
    }
    logger.warning(QStringLiteral("caffeinate non attaché : process '%1' introuvable après %2s")
                       .arg(process_name, seconds_text(timeout)));
}

}  // namespace zorvel::tray
