//! The macOS wake lock that lasts as long as the kiosk browser's process.
#pragma once

#include "host.hpp"

#include <chrono>

namespace zorvel::tray {

/// The caffeinate arguments that keep the display and the system from sleeping until `pid` ends.
QStringList caffeinate_arguments(long long pid);

/// Looks for a process named exactly `process_name` every `interval` for up to `timeout`, and
/// ties caffeinate to the first found; logs a warning when none shows up in time.
void caffeinate_after_launch(Host& host, const QString& process_name,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                             std::chrono::milliseconds interval = std::chrono::milliseconds(300));

}  // namespace zorvel::tray
