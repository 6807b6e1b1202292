//! One HTTP GET of the back end's health address, answered by whether the status was 200.
#pragma once

#include <QString>

#include <chrono>

namespace zorvel::tray {

/// Time allowed to the start-up probe.
inline constexpr std::chrono::milliseconds PROBE_TIMEOUT{1000};

/// GET `url` with the "ZorvelTray" user agent; true exactly when the answer's status is 200 within
/// `timeout`. Connection errors, time-outs and any other status give false. Callable from any thread.
bool health_answers_ok(const QString& url, std::chrono::milliseconds timeout);

/// The quick probe: is a back end already serving at the health address?
bool is_backend_running(const QString& url, std::chrono::milliseconds timeout = PROBE_TIMEOUT);
bool is_backend_running();

}  // namespace zorvel::tray
