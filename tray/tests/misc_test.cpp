// Small pure pieces: log lines, command-line switches, Windows command lines, the browser wait.
#include "browser_wait.hpp"
#include "child_process.hpp"
#include "log.hpp"
#include "startup_switches.hpp"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using namespace std::chrono_literals;

// Calls small free functions directly with fixed input and compares their results: log formatting,
// start-up switches, Windows argument quoting and the wait before a browser opens. The wait tests
// pass the probe and the opener as lambdas, so neither a server nor a browser is needed. Those
// lambdas capture a counter, a list or a stop source by reference, and the checks read what they
// left behind once the call has returned.
TEST(Log, LineHasTimeLevelNameAndMessage) {
    const QString line = format_log_line(LogLevel::warning, QStringLiteral("zorvel.tray"), QStringLiteral("relance dans 2s"));
    // The time changes with each run, so only its shape is matched, with a comma before the
    // milliseconds; the rest must match literally.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} WARNING zorvel\.tray: relance dans 2s$)"))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

TEST(StartupSwitches, StartupOrMinimizedKeepTheAdminPageClosed) {
    EXPECT_TRUE(opens_admin_page_at_start({QStringLiteral("ZorvelTray")}));
    EXPECT_FALSE(opens_admin_page_at_start({QStringLiteral("ZorvelTray"), QStringLiteral("--startup")}));
    EXPECT_FALSE(opens_admin_page_at_start({QStringLiteral("ZorvelTray"), QStringLiteral("--minimized")}));
}

TEST(WindowsCommandLine, ArgumentsSurviveTheUsualParsing) {
    struct Case {
        QStringList arguments;
        QString line;
    };
    // Backslashes stay single unless their run meets a quote. The trailing one in the fourth case
    // is doubled, or it would escape the closing quote. In the last case the two before the quote
    // become four, plus one for the quote itself: five.
    const Case cases[] = {
        {{"C:\\Zorvel\\ZorvelBackend.exe"}, "C:\\Zorvel\\ZorvelBackend.exe"},
        {{"C:\\Program Files\\Zorvel\\ZorvelBackend.exe", "--x"}, "\"C:\\Program Files\\Zorvel\\ZorvelBackend.exe\" --x"},
        {{"a\"b", ""}, "\"a\\\"b\" \"\""},
        {{"dir with space\\"}, "\"dir with space\\\\\""},
        {{"back\\\\\"slash"}, "\"back\\\\\\\\\\\"slash\""},
    };
    for (const Case& c : cases) EXPECT_EQ(windows_command_line(c.arguments), c.line) << c.line.toStdString();
    EXPECT_EQ(CREATE_NO_WINDOW_FLAG, 134217728UL);
}

TEST(BrowserWait, OpensAsSoonAsTheBackEndAnswers) {
    int probes = 0;
    QStringList opened;
    open_browser_when_ready(
        QStringLiteral("http://127.0.0.1:8000"), [&] { return ++probes == 3; }, [&](const QString& url) { opened << url; },
        {5s, 1ms});
    // The probe first succeeds on its third call, so a count of exactly 3 also shows that probing
    // stops at success.
    EXPECT_EQ(probes, 3);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:8000")});
}

TEST(BrowserWait, OpensAnywayWhenTheBackEndStaysSilent) {
    int probes = 0;
    QStringList opened;
    open_browser_when_ready(
        QStringLiteral("http://127.0.0.1:8000"), [&] { return ++probes, false; }, [&](const QString& url) { opened << url; },
        {50ms, 5ms});
    // Only a lower bound, since the number of probes that fit depends on scheduling.
    EXPECT_GE(probes, 2);
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:8000")});
}

TEST(BrowserWait, StopRequestEndsTheWaitWithoutOpening) {
    std::stop_source stop;
    QStringList opened;
    // The stop is requested from inside the first probe, so the wait is already under way when it
    // arrives.
    open_browser_when_ready(
        QStringLiteral("http://127.0.0.1:8000"),
        [&] {
            stop.request_stop();
            return false;
        },
        [&](const QString& url) { opened << url; }, {10s, 5s}, stop.get_token());
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace
}  // namespace zorvel::tray
