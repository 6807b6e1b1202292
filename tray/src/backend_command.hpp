//! Where the tray finds the back-end program it supervises.
#pragma once

#include <QString>
#include <QStringList>

namespace zorvel::tray {

/// The places to look, in order.
struct BackendLocations {
    QString tray_directory;  ///< directory of the running tray executable
    QString source_root;     ///< root of the source tree the tray was built from; empty for a package
};

/// The back-end program beside the tray ("ZorvelBackend.exe", then "ZorvelBackend"). Failing that, a
/// development build: the back end of the tray's own build tree (the tray lies in build/<preset>/tray/,
/// the back end in build/<preset>/backend/), then the source tree's build/release/backend/ZorvelBackend
/// and build/dev/backend/ZorvelBackend. The back end listens on 0.0.0.0 port 8000 with no arguments.
/// When nothing exists, the command names the packaged location, whose start will fail and be logged.
QStringList backend_command(const BackendLocations& locations);

/// The locations of the running program.
BackendLocations current_backend_locations();

/// backend_command(current_backend_locations()).
QStringList backend_command();

}  // namespace zorvel::tray
