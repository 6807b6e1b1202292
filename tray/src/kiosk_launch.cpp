/*
 * Chooses a way to show the kiosk page and carries it out. plan_kiosk_launch only asks the host
 * and bundle_exists what is installed and returns a KioskLaunch value; launch_kiosk_browser then
 * acts on it. Sleep prevention depends on the branch: a display-awake request before the start on
 * Windows and Linux, a wake lock tied to the browser's process on macOS, and neither for the
 * default browser.
 */
#include "kiosk_launch.hpp"

#include "addresses.hpp"
#include "display_awake.hpp"
#include "wake_lock.hpp"

#include <QFileInfo>

#include <array>
#include <thread>

namespace zorvel::tray {
namespace {

// Pairs the bundle path that is checked and opened with the process name the wake lock later looks
// for; the two must describe the same browser.
struct MacBrowser {
    const char* bundle;
    const char* process_name;
};

// The order is the preference: with both chromium-browser and google-chrome on the search path,
// chromium-browser is used.
constexpr std::array<const char*, 6> linux_chromium_family{"chromium",     "chromium-browser",     "google-chrome",
                                                          "google-chrome-stable", "brave-browser", "msedge"};
constexpr std::array<MacBrowser, 2> mac_browsers{{{"/Applications/Google Chrome.app", "Google Chrome"},
                                                  {"/Applications/Chromium.app", "Chromium"}}};

// Shared by Windows and Linux, where the browser is started directly. The macOS branch builds its
// own value because it goes through "open" and leaves keep_display_awake false.
KioskLaunch browser_program(const QString& program, QStringList arguments) {
    KioskLaunch launch;
    launch.kind = KioskLaunch::Kind::browser_program;
    launch.program = program;
    launch.arguments = std::move(arguments);
    launch.keep_display_awake = true;
    return launch;
}

}  // namespace

QStringList kiosk_browser_arguments(const QString& kiosk_address) {
    return {QStringLiteral("--kiosk"), QStringLiteral("--autoplay-policy=no-user-gesture-required"), kiosk_address};
}

KioskLaunch plan_kiosk_launch(Host& host, Platform platform, const QString& kiosk_address,
                              const std::function<bool(const QString&)>& bundle_exists) {
    if (platform == Platform::Windows) {
        if (const auto edge = host.find_program(QStringLiteral("msedge"))) {
            return browser_program(*edge, kiosk_browser_arguments(kiosk_address));
        }
    } else if (platform == Platform::Linux) {
        for (const char* name : linux_chromium_family) {
            if (const auto browser = host.find_program(QLatin1String(name))) {
                return browser_program(*browser, kiosk_browser_arguments(kiosk_address));
            }
        }
        if (const auto firefox = host.find_program(QStringLiteral("firefox"))) {
            // Firefox isn't given the autoplay switch, which belongs to Chromium.
            return browser_program(*firefox, {QStringLiteral("--kiosk"), kiosk_address});
        }
    } else if (platform == Platform::MacOS) {
        for (const MacBrowser& browser : mac_browsers) {
            const QString bundle = QLatin1String(browser.bundle);
            if (!bundle_exists(bundle)) continue;
            KioskLaunch launch;
            launch.kind = KioskLaunch::Kind::browser_program;
            launch.program = QStringLiteral("open");
            // "-n" asks for a new instance, because a browser that is already running would not
            // take the switches. What follows "--args" goes to the browser, not to "open".
            launch.arguments = QStringList{QStringLiteral("-na"), bundle, QStringLiteral("--args")} +
                               kiosk_browser_arguments(kiosk_address);
            launch.wake_lock_process = QLatin1String(browser.process_name);
            return launch;
        }
    }
    // Reached when no listed browser was found or the platform is Other; the default kind is
    // default_browser.
    return KioskLaunch{};
}

void launch_kiosk_browser(Host& host, Platform platform, const QString& kiosk_address,
                          const std::function<bool(const QString&)>& bundle_exists,
                          const std::function<void(const QString&)>& start_wake_lock) {
    const KioskLaunch launch = plan_kiosk_launch(host, platform, kiosk_address, bundle_exists);
    if (launch.kind == KioskLaunch::Kind::default_browser) {
        host.open_url(QUrl(kiosk_address));
        return;
    }
    if (launch.keep_display_awake) set_display_always_on(host, platform, true);
    // A failed start returns here, so no wake lock is requested for a browser that was never
    // launched.
    if (!host.start_detached(launch.program, launch.arguments)) return;
    // On macOS the process just started is "open", not the browser, so the lock has to find the
    // browser by name.
    if (!launch.wake_lock_process.isEmpty()) start_wake_lock(launch.wake_lock_process);
}

void launch_kiosk_browser() {
    SystemHost host;
    launch_kiosk_browser(
        host, current_platform(), kiosk_url(), [](const QString& bundle) { return QFileInfo(bundle).isDir(); },
        [](const QString& process_name) {
            std::thread([process_name] {
                // The detached thread can outlive this function and its local host, so it creates
                // its own host and holds a copy of the process name.
                SystemHost thread_host;
                caffeinate_after_launch(thread_host, process_name);
            }).detach();
        });
}

}  // namespace zorvel::tray
