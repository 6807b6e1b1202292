//! Opening the kiosk page full-screen in a Chromium-family browser, or Firefox, or the default browser.
#pragma once

#include "host.hpp"

#include <QString>
#include <QStringList>

#include <functional>

namespace zorvel::tray {

/// How the kiosk page gets opened on this machine.
struct KioskLaunch {
    enum class Kind { browser_program, default_browser };
    Kind kind = Kind::default_browser;
    QString program;                  ///< the browser, or "open" for a macOS application bundle
    QStringList arguments;
    bool keep_display_awake = false;  ///< Windows and Linux: the display-awake request before starting
    QString wake_lock_process;        ///< macOS: the browser process to tie a wake lock to
};

/// "--kiosk", "--autoplay-policy=no-user-gesture-required", then the address.
QStringList kiosk_browser_arguments(const QString& kiosk_address);

/// The first applicable way: msedge on Windows; on Linux the first Chromium-family browser on the
/// search path, else Firefox with "--kiosk" and the address only; on macOS a new instance of Google
/// Chrome or Chromium; otherwise the default browser without any wake lock.
KioskLaunch plan_kiosk_launch(Host& host, Platform platform, const QString& kiosk_address,
                              const std::function<bool(const QString&)>& bundle_exists);

/// Carries the plan out. The browser is independent: the tray neither waits for it nor ends it.
/// `start_wake_lock` receives the macOS process name to keep awake (started on a thread of its own).
void launch_kiosk_browser(Host& host, Platform platform, const QString& kiosk_address,
                          const std::function<bool(const QString&)>& bundle_exists,
                          const std::function<void(const QString&)>& start_wake_lock);

/// The same on the real system, for the menu.
void launch_kiosk_browser();

}  // namespace zorvel::tray
