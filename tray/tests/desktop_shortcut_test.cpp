/*
 * Checks that a shortcut is put on the user's desktop, by copying the installed entry on Linux and
 * by linking the application bundle on macOS. Every test works in a temporary home directory with
 * real files, while commands go to a fake host that only records them. The rule they share is that
 * something already on the desktop is left as it is.
 */
#include "desktop_shortcut.hpp"

#include "fake_host.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using testing::FakeHost;
using Call = FakeHost::Call;

// The home directory is not created here; each test makes the desktop directories it needs,
// because which of them exist is part of what is tested.
class DesktopShortcut : public ::testing::Test {
protected:
    DesktopShortcut() {
        QFile entry(installed_entry());
        // EXPECT and not ASSERT, because a failed ASSERT returns from the function, which
        // GoogleTest does not support in a constructor.
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nName=Zorvel\n");
    }
    QString installed_entry() const { return scratch.filePath(QStringLiteral("zorvel.desktop")); }
    QString home() const { return scratch.filePath(QStringLiteral("home")); }
    QString in_home(const QString& path) const { return QDir(home()).filePath(path); }
    // Not marked as packaged, and the Linux shortcut is still expected: only macOS depends on that
    // flag here.
    ShortcutContext linux_context() const { return {Platform::Linux, false, home(), installed_entry(), QString()}; }

    QTemporaryDir scratch;
    FakeHost host;
};

TEST_F(DesktopShortcut, LinuxEntryIsCopiedExecutableAndTrusted) {
    for (const QString& desktop : {QStringLiteral("Desktop"), QStringLiteral("Bureau")}) {
        SCOPED_TRACE(desktop.toStdString());
        // Without this, the Desktop directory of the first round would still exist in the second
        // and be chosen before Bureau.
        QDir(home()).removeRecursively();
        QDir().mkpath(in_home(desktop));
        FakeHost gio_host;
        gio_host.programs = {QStringLiteral("gio")};
        ensure_desktop_shortcut(gio_host, linux_context());
        const QString shortcut = in_home(desktop + QStringLiteral("/zorvel.desktop"));
        QFile copy(shortcut);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("[Desktop Entry]\nName=Zorvel\n"));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(shortcut).constData(), &status), 0);
        // The mask keeps the permission and special bits and drops the file type, so 0755 also
        // means that no set-user-ID, set-group-ID or sticky bit is set.
        EXPECT_EQ(status.st_mode & 07777, 0755u);
        // The command names the copy on the desktop, not the installed entry.
        const std::vector<Call> expected{{"run", "/usr/bin/gio", {"set", shortcut, "metadata::trusted", "true"}}};
        EXPECT_EQ(gio_host.calls(), expected);
    }
}

TEST_F(DesktopShortcut, ExistingShortcutOnDesktopMeansBureauIsNotLookedAt) {
    QDir().mkpath(in_home(QStringLiteral("Desktop")));
    QDir().mkpath(in_home(QStringLiteral("Bureau")));
    QFile existing(in_home(QStringLiteral("Desktop/zorvel.desktop")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    // Closed before the call, so that the text is on disk and not in a buffer when the shortcut is
    // looked for.
    existing.close();
    host.programs = {QStringLiteral("gio")};
    ensure_desktop_shortcut(host, linux_context());
    QFile kept(in_home(QStringLiteral("Desktop/zorvel.desktop")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(in_home(QStringLiteral("Bureau/zorvel.desktop"))));
    // Since gio is available, an empty list shows that the existing file was not marked as trusted
    // either.
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(DesktopShortcut, NothingWithoutInstalledEntryOrDesktopOrOnWindows) {
    QDir().mkpath(in_home(QStringLiteral("Desktop")));
    ShortcutContext no_entry = linux_context();
    // The path lies in the scratch directory but is never created, unlike the entry the fixture
    // writes.
    no_entry.installed_entry = scratch.filePath(QStringLiteral("absent.desktop"));
    ensure_desktop_shortcut(host, no_entry);
    ShortcutContext windows = linux_context();
    windows.platform = Platform::Windows;
    ensure_desktop_shortcut(host, windows);
    // One check covers both calls above, since either would have left a file at this path.
    EXPECT_FALSE(QFileInfo::exists(in_home(QStringLiteral("Desktop/zorvel.desktop"))));

    QDir(in_home(QStringLiteral("Desktop"))).removeRecursively();
    ensure_desktop_shortcut(host, linux_context());  // no desktop directory at all: nothing to do
    // Also shows that the missing desktop directory is not created.
    EXPECT_TRUE(QDir(home()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// The link points at the bundle, found from the program's path:
// Zorvel.app/Contents/MacOS/ZorvelTray leads to Zorvel.app. An ordinary directory is enough to
// play the bundle.
TEST_F(DesktopShortcut, MacOSLinksTheBundleOnceForThePackagedProgram) {
    const QString bundle = scratch.filePath(QStringLiteral("Applications/Zorvel.app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    QDir().mkpath(in_home(QStringLiteral("Desktop")));
    ShortcutContext context{Platform::MacOS, false, home(), QString(), bundle + QStringLiteral("/Contents/MacOS/ZorvelTray")};
    ensure_desktop_shortcut(host, context);
    const QString link = in_home(QStringLiteral("Desktop/Zorvel.app"));
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "a development run puts nothing on the desktop";

    context.packaged = true;
    ensure_desktop_shortcut(host, context);
    // A new QFileInfo for each check, because one object may keep what it read about the file
    // earlier.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), bundle);
    ensure_desktop_shortcut(host, context);  // already there: left as it is
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), bundle);
}

}  // namespace
}  // namespace zorvel::tray
