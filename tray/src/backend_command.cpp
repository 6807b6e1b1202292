/*
 * Turns the possible places into a one-element command: the first candidate that is an existing
 * file wins, and the result is never empty, so the caller always has something to start.
 */
#include "backend_command.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zorvel::tray {

QStringList backend_command(const BackendLocations& locations) {
    const QDir tray_directory(locations.tray_directory);
    QStringList candidates{tray_directory.absoluteFilePath(QStringLiteral("ZorvelBackend.exe")),
                           tray_directory.absoluteFilePath(QStringLiteral("ZorvelBackend")),
                           tray_directory.absoluteFilePath(QStringLiteral("../backend/ZorvelBackend"))};
    // QDir takes an empty path as the current directory, so without this test the search would
    // depend on where the tray was launched.
    if (!locations.source_root.isEmpty()) {
        const QDir source_root(locations.source_root);
        candidates << source_root.absoluteFilePath(QStringLiteral("build/release/backend/ZorvelBackend"))
                   << source_root.absoluteFilePath(QStringLiteral("build/dev/backend/ZorvelBackend"));
    }
    for (const QString& candidate : candidates) {
        const QFileInfo file(candidate);
        // cleanPath folds the "..": /b/tray/../backend/ZorvelBackend becomes
        // /b/backend/ZorvelBackend.
        if (file.isFile()) return {QDir::cleanPath(file.absoluteFilePath())};
    }
    // Depends on the order above: index 1 is the name without ".exe".
    return {candidates.at(1)};
}

BackendLocations current_backend_locations() {
#ifdef ZORVEL_TRAY_SOURCE_ROOT
    const QString source_root = QStringLiteral(ZORVEL_TRAY_SOURCE_ROOT);
#else
    const QString source_root;
#endif
    return {QCoreApplication::applicationDirPath(), source_root};
}

QStringList backend_command() { return backend_command(current_backend_locations()); }

}  // namespace zorvel::tray
