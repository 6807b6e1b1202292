/*
 * Runs entirely on the calling thread, which blocks while the readiness callback is polled; both
 * callbacks are called there too. The deadline is checked only between probes, so a slow probe can
 * overrun it.
 */
#include "browser_wait.hpp"

#include "log.hpp"

#include <condition_variable>
#include <mutex>

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray")};

}  // namespace

void open_browser_when_ready(const QString& url, const std::function<bool()>& backend_ready,
                             const std::function<void(const QString&)>& open, const BrowserWaitOptions& options,
                             std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::mutex mutex;
    std::condition_variable_any pause;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stop.stop_requested()) return;
        if (backend_ready()) {
            logger.info(QStringLiteral("Backend prêt — ouverture du navigateur sur %1").arg(url));
            open(url);
            return;
        }
        std::unique_lock lock(mutex);
        // The predicate is always false, so only the time or a stop ends the pause, and the stop
        // token wakes it at once. The result is therefore false even then, hence the second test.
        if (pause.wait_for(lock, stop, options.pause_between_probes, [] { return false; }) || stop.stop_requested()) return;
    }
    logger.warning(QStringLiteral("Délai d'attente du backend dépassé — tentative d'ouverture du navigateur vers %1").arg(url));
    open(url);
}

}  // namespace zorvel::tray
