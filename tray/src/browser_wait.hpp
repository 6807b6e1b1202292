//! Opening the administration page once the back end answers, or anyway after a while.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <stop_token>

namespace zorvel::tray {

struct BrowserWaitOptions {
    std::chrono::milliseconds timeout{20000};
    std::chrono::milliseconds pause_between_probes{500};
};

/// Probes until `backend_ready` says yes, then opens `url`; when `timeout` has passed, opens it anyway
/// (the browser then shows its own error until the back end is up). A stop request ends the wait
/// without opening anything.
void open_browser_when_ready(const QString& url, const std::function<bool()>& backend_ready,
                             const std::function<void(const QString&)>& open, const BrowserWaitOptions& options = {},
                             std::stop_token stop = {});

}  // namespace zorvel::tray
