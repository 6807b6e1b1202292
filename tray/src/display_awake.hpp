//! Keeping the display and the system awake while a kiosk page plays.
#pragma once

#include "host.hpp"

#include <QStringList>

namespace zorvel::tray {

inline constexpr unsigned long ES_CONTINUOUS = 2147483648UL;
inline constexpr unsigned long ES_SYSTEM_REQUIRED = 1;
inline constexpr unsigned long ES_DISPLAY_REQUIRED = 2;

/// The flags given to SetThreadExecutionState on Windows.
unsigned long execution_state_flags(bool enabled);

/// The xset arguments on Linux: screen saver and power management off, or back to their defaults.
QStringList xset_arguments(bool enabled);

/// Windows: SetThreadExecutionState for the calling thread. Linux: xset, when it is installed, for
/// the whole X session. Elsewhere nothing (macOS ties a wake lock to the browser process instead).
void set_display_always_on(Host& host, Platform platform, bool enabled);

}  // namespace zorvel::tray
