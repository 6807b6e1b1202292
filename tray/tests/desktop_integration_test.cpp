// Kiosk browser choice, display-awake requests and the macOS wake lock, for every platform.
#include "display_awake.hpp"
#include "fake_host.hpp"
#include "kiosk_launch.hpp"
#include "wake_lock.hpp"

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using Call = FakeHost::Call;

const QString kiosk = QStringLiteral("http://127.0.0.1:8000/kiosk");
// Built from kiosk, which must stay defined above it: within one file, such constants are
// initialised in order of definition.
const QStringList chromium_arguments{QStringLiteral("--kiosk"), QStringLiteral("--autoplay-policy=no-user-gesture-required"), kiosk};
// Turns off the X screen saver and the display's power management.
const QStringList xset_on{QStringLiteral("s"), QStringLiteral("off"), QStringLiteral("-dpms")};

// Each case lists the programs or bundles present and the exact calls expected, in order. The
// display request comes before the browser's start, and only when a browser is started: the
// fallback that opens the address makes no such request, even where xset exists. On macOS the
// bundles decide and programs on the search path are ignored.
TEST(KioskLaunch, FirstApplicableBrowserWins) {
    struct Case {
        const char* name;
        Platform platform;
        QSet<QString> programs;
        QSet<QString> bundles;
        std::vector<Call> expected;
        // Process name handed to the wake lock callback; stays empty in the cases where it is not
        // called.
        QString wake_lock;
    };
    // The fake host records the flags as decimal text, so the expected call needs the same form.
    const QString awake = QString::number(execution_state_flags(true));
    const Case cases[] = {
        {"linux chromium before firefox", Platform::Linux, {"chromium", "firefox", "xset"}, {},
         {{"run", "/usr/bin/xset", xset_on}, {"start", "/usr/bin/chromium", chromium_arguments}}, {}},
        {"linux search order", Platform::Linux, {"google-chrome-stable", "brave-browser", "chromium-browser"}, {},
         {{"start", "/usr/bin/chromium-browser", chromium_arguments}}, {}},
        {"linux firefox only", Platform::Linux, {"firefox"}, {},
         {{"start", "/usr/bin/firefox", {QStringLiteral("--kiosk"), kiosk}}}, {}},
        {"linux without browsers", Platform::Linux, {"xset"}, {}, {{"open", kiosk, {}}}, {}},
        {"windows edge", Platform::Windows, {"msedge", "firefox"}, {},
         {{"execution_state", awake, {}}, {"start", "/usr/bin/msedge", chromium_arguments}}, {}},
        {"windows without edge", Platform::Windows, {"chromium"}, {}, {{"open", kiosk, {}}}, {}},
        {"macos chrome before chromium", Platform::MacOS, {}, {"/Applications/Google Chrome.app", "/Applications/Chromium.app"},
         {{"start", "open", QStringList{"-na", "/Applications/Google Chrome.app", "--args"} + chromium_arguments}},
         "Google Chrome"},
        {"macos chromium", Platform::MacOS, {"xset"}, {"/Applications/Chromium.app"},
         {{"start", "open", QStringList{"-na", "/Applications/Chromium.app", "--args"} + chromium_arguments}}, "Chromium"},
        {"macos without bundles", Platform::MacOS, {"chromium"}, {}, {{"open", kiosk, {}}}, {}},
        {"other system", Platform::Other, {"chromium"}, {}, {{"open", kiosk, {}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.programs = c.programs;
        QString wake_lock;
        // Both callbacks stand in for the system: the first answers from the case's bundles, the
        // second stores the process name, so no thread or caffeinate is started.
        launch_kiosk_browser(
            host, c.platform, kiosk, [&](const QString& bundle) { return c.bundles.contains(bundle); },
            [&](const QString& process) { wake_lock = process; });
        // Comparing the whole list also catches additional calls, not just missing ones.
        EXPECT_EQ(host.calls(), c.expected);
        EXPECT_EQ(wake_lock, c.wake_lock);
    }
}

// The two flag values differ by 3, so enabling sets the two lowest bits and disabling clears them
// while the top bit stays set. Linux without xset makes no request at all, and neither does macOS,
// where the wake lock does this work.
TEST(DisplayAwake, EachPlatformMakesItsOwnRequest) {
    EXPECT_EQ(execution_state_flags(true), 2147483651UL);
    EXPECT_EQ(execution_state_flags(false), 2147483648UL);
    // Undoes xset_on: the screen saver returns to its defaults and power management comes back on.
    const QStringList xset_off{QStringLiteral("s"), QStringLiteral("default"), QStringLiteral("+dpms")};
    struct Case {
        Platform platform;
        bool enabled;
        QSet<QString> programs;
        std::vector<Call> expected;
    };
    const Case cases[] = {
        {Platform::Linux, true, {"xset"}, {{"run", "/usr/bin/xset", xset_on}}},
        {Platform::Linux, false, {"xset"}, {{"run", "/usr/bin/xset", xset_off}}},
        {Platform::Linux, true, {}, {}},
        {Platform::Windows, true, {}, {{"execution_state", "2147483651", {}}}},
        {Platform::Windows, false, {}, {{"execution_state", "2147483648", {}}}},
        {Platform::MacOS, true, {"xset"}, {}},
    };
    for (const Case& c : cases) {
        // The last digit tells enabled from disabled, the digits before it the platform.
        SCOPED_TRACE(static_cast<int>(c.platform) * 10 + c.enabled);
        FakeHost host;
        host.programs = c.programs;
        set_display_always_on(host, c.platform, c.enabled);
        EXPECT_EQ(host.calls(), c.expected);
    }
}

TEST(WakeLock, CaffeinateFollowsTheBrowserProcessOnceItAppears) {
    FakeHost host;
    // Attempts count from 0, so attempts 0 and 1 find nothing and attempt 2 succeeds, which makes
    // three lookups.
    host.process_found_after = 2;
    caffeinate_after_launch(host, QStringLiteral("Chromium"), 2s, 1ms);
    EXPECT_EQ(host.process_lookups, 3);
    // 4242 is the fake host's process id, carried through to the argument after -w.
    const std::vector<Call> expected{{"start", "caffeinate", {"-d", "-i", "-w", "4242"}}};
    EXPECT_EQ(host.calls(), expected);
}

TEST(WakeLock, NoCaffeinateWhenTheBrowserNeverShowsUp) {
    FakeHost host;
    // The fake host's default of -1 means that no lookup ever succeeds, so the search runs into
    // its 30 ms limit.
    caffeinate_after_launch(host, QStringLiteral("Chromium"), 30ms, 5ms);
    // A sleep may last longer than the 5 ms asked for, so only a minimum is certain.
    EXPECT_GE(host.process_lookups, 2);
    EXPECT_TRUE(host.calls().empty());
}

}  // namespace
}  // namespace zorvel::tray
