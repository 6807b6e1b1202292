/*
 * Checks which back-end program is chosen for a given tray directory and source tree. Each case
 * builds its own scratch tree of empty files, so the choice rests on which paths exist and not on
 * what they contain.
 */
#include "backend_command.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

// Opening for writing is enough to create the empty file, and the QFile closes it on return. The
// parent directories come first because open() does not make them.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(BackendCommand, PrefersTheProgramBesideTheTrayThenTheDevelopmentBuilds) {
    struct Case {
        const char* name;
        QString tray;         // the tray's directory, relative to a scratch tree holding source/
        QStringList present;
        QString expected;
    };
    const QString tray_dir = QStringLiteral("source/build/dev/tray");
    // No case puts a back end in build/other, so a tray here has to fall back on the release and
    // dev builds.
    const QString other_tray_dir = QStringLiteral("source/build/other/tray");
    const Case cases[] = {
        {"both beside the tray", tray_dir, {tray_dir + "/ZorvelBackend.exe", tray_dir + "/ZorvelBackend"}, tray_dir + "/ZorvelBackend.exe"},
        {"plain beside the tray", tray_dir, {tray_dir + "/ZorvelBackend", "source/build/dev/backend/ZorvelBackend"}, tray_dir + "/ZorvelBackend"},
        {"same build tree", tray_dir, {"source/build/dev/backend/ZorvelBackend", "source/build/release/backend/ZorvelBackend"},
         "source/build/dev/backend/ZorvelBackend"},
        {"release before dev build of the tree", other_tray_dir,
         {"source/build/release/backend/ZorvelBackend", "source/build/dev/backend/ZorvelBackend"}, "source/build/release/backend/ZorvelBackend"},
        {"dev build of the tree", other_tray_dir, {"source/build/dev/backend/ZorvelBackend"},
         "source/build/dev/backend/ZorvelBackend"},
        {"nothing anywhere", tray_dir, {}, tray_dir + "/ZorvelBackend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        QDir root(scratch.path());
        root.mkpath(c.tray);
        for (const QString& file : c.present) touch(root.filePath(file));
        // The tray directory itself exists in every case, even when no program does.
        const QStringList command = backend_command({root.filePath(c.tray), root.filePath(QStringLiteral("source"))});
        // One element means the program alone, without arguments. With nothing on disk the plain
        // name beside the tray is still expected, not an empty list.
        EXPECT_EQ(command, QStringList{QDir::cleanPath(root.filePath(c.expected))});
    }
}

}  // namespace
}  // namespace zorvel::tray
