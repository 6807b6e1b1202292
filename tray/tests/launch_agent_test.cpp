/*
 * Checks the launchd agent that starts the tray at login: the text of its property list, the
 * reading of the program back out of such a list, and the decision to write and load it. The
 * reader supports that decision, since an agent file is kept only when its ProgramArguments match
 * the current program. Files are real but live in a temporary home, and launchctl calls are only
 * recorded.
 */
#include "launch_agent.hpp"

#include "fake_host.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

// The ampersand has to be escaped in XML and the space must not split the path, so this one name
// tests both.
const QString program = QStringLiteral("/Applications/Zorvel & Co.app/Contents/MacOS/ZorvelTray");

QByteArray read(const QString& path) {
    QFile file(path);
    // An unreadable file gives empty text, which the parser rejects, so a missing agent cannot
    // pass for a good one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The fragments include the tabs and line breaks between key and value, which ties each value to
// its key. KeepAlive with SuccessfulExit false makes launchd start the tray again after a failure
// but not after a normal exit.
TEST(LaunchAgent, PropertyListHoldsTheAgentKeys) {
    const QByteArray plist = launch_agent_plist(program, QStringLiteral("/Users/coach/Library/Logs/Zorvel"));
    const QString text = QString::fromUtf8(plist);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\"")));
    for (const char* expected : {
             "<key>Label</key>\n\t\t<string>com.zorvel.app</string>",
             "<key>ProgramArguments</key>\n\t\t<array>\n\t\t\t<string>/Applications/Zorvel &amp; Co.app/Contents/MacOS/ZorvelTray</string>\n\t\t</array>",
             "<key>RunAtLoad</key>\n\t\t<true/>",
             "<key>KeepAlive</key>\n\t\t<dict>\n\t\t\t<key>SuccessfulExit</key>\n\t\t\t<false/>\n\t\t</dict>",
             "<key>ProcessType</key>\n\t\t<string>Interactive</string>",
             "<key>StandardOutPath</key>\n\t\t<string>/Users/coach/Library/Logs/Zorvel/ZorvelTray.out.log</string>",
             "<key>StandardErrorPath</key>\n\t\t<string>/Users/coach/Library/Logs/Zorvel/ZorvelTray.err.log</string>",
         }) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // Reading the list back must turn &amp; into a plain ampersand again.
    EXPECT_EQ(plist_program_arguments(plist), QStringList{program});
}

// Two results are kept apart: an empty list for a well-formed file without the key, and no value
// for text that cannot be parsed.
TEST(LaunchAgent, ProgramArgumentsOfForeignAndDamagedLists) {
    EXPECT_EQ(plist_program_arguments("<plist version=\"1.0\"><dict><key>Label</key><string>x</string>"
                                      "<key>ProgramArguments</key><array><string>/a</string><string>--b</string></array>"
                                      "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/></dict></dict></plist>"),
              (QStringList{QStringLiteral("/a"), QStringLiteral("--b")}));
    EXPECT_EQ(plist_program_arguments("<plist><dict><key>Label</key><string>x</string></dict></plist>"), QStringList{});
    // The first argument is complete, but the document breaks off after it, and no partial list is
    // returned.
    EXPECT_EQ(plist_program_arguments("<plist><dict><key>ProgramArguments</key><array><string>/a</string>"), std::nullopt);
    EXPECT_EQ(plist_program_arguments("bplist00\x01\x02"), std::nullopt);
    EXPECT_EQ(plist_program_arguments(""), std::nullopt);
}

class EnsureLaunchAgent : public ::testing::Test {
protected:
    QTemporaryDir home;
    // Initialised from home, and reload below from paths, so the order of these members matters.
    LaunchAgentPaths paths = launch_agent_paths(home.path());
    FakeHost host;
    // The old agent is unloaded first, because launchd refuses to bootstrap a label that is
    // already loaded. 501 is the user id the tests pass in, and it selects that user's graphical
    // session.
    const std::vector<Call> reload{
        {"run", "launchctl", {"bootout", "gui/501/com.zorvel.app"}},
        {"run", "launchctl", {"bootstrap", "gui/501", paths.agent_file}},
    };
};

TEST_F(EnsureLaunchAgent, MissingAgentIsWrittenAndLoaded) {
    ensure_launch_agent_macos(host, Platform::MacOS, true, paths, program, 501);
    EXPECT_EQ(paths.agent_file, home.filePath(QStringLiteral("Library/LaunchAgents/com.zorvel.app.plist")));
    EXPECT_EQ(plist_program_arguments(read(paths.agent_file)), QStringList{program});
    // The log directory must exist as well, since the agent's output files are placed in it.
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Library/Logs/Zorvel"))).isDir());
    // The bootout is expected even though no agent file existed before.
    EXPECT_EQ(host.calls(), reload);
}

TEST_F(EnsureLaunchAgent, AgentWithTheRightProgramIsLeftAlone) {
    // The log directory differs from the one in paths on purpose: only the program is compared, so
    // this agent still counts as current.
    const QByteArray current = launch_agent_plist(program, QStringLiteral("/elsewhere"));
    write(paths.agent_file, current);
    ensure_launch_agent_macos(host, Platform::MacOS, true, paths, program, 501);
    EXPECT_EQ(read(paths.agent_file), current);
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(EnsureLaunchAgent, StaleOrDamagedAgentIsRewrittenAndReloaded) {
    // The first is a valid agent for a program in another place, the second is cut off and cannot
    // be parsed. Both lead to the same rewrite and reload.
    for (const QByteArray& previous : {launch_agent_plist(QStringLiteral("/Volumes/Zorvel/Zorvel.app/Contents/MacOS/ZorvelTray"),
                                                          paths.log_directory),
                                       QByteArray("<plist><dict><key>ProgramArguments</key>")}) {
        // A host for each round, so that the calls of the first do not add to those of the second.
        FakeHost fresh_host;
        write(paths.agent_file, previous);
        ensure_launch_agent_macos(fresh_host, Platform::MacOS, true, paths, program, 501);
        EXPECT_EQ(plist_program_arguments(read(paths.agent_file)), QStringList{program});
        EXPECT_EQ(fresh_host.calls(), reload);
    }
}

// Each call fails one condition: the first is not packaged, the other two are packaged but not on
// macOS.
TEST_F(EnsureLaunchAgent, OnlyThePackagedProgramOnMacOSHasAnAgent) {
    ensure_launch_agent_macos(host, Platform::MacOS, false, paths, program, 501);
    ensure_launch_agent_macos(host, Platform::Linux, true, paths, program, 501);
    ensure_launch_agent_macos(host, Platform::Windows, true, paths, program, 501);
    EXPECT_FALSE(QFileInfo::exists(paths.agent_file));
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(EnsureLaunchAgent, UnwritableAgentIsReportedAndTheTrayGoesOn) {
    // An ordinary file now has the name of the agent's directory, so the agent cannot be written
    // whatever the user's permissions.
    write(home.filePath(QStringLiteral("Library/LaunchAgents")), "a file where a directory belongs");
    ensure_launch_agent_macos(host, Platform::MacOS, true, paths, program, 501);
    // With no agent written, launchctl is not called, so an agent that is already loaded is not
    // unloaded for nothing.
    EXPECT_TRUE(host.calls().empty());
}

}  // namespace
}  // namespace zorvel::tray
