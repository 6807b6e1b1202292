//! The command-line switches of the tray.
#pragma once

#include <QStringList>

namespace zorvel::tray {

/// "--startup" and "--minimized" (a start from the session or the launch agent) keep the
/// administration page closed at start.
inline bool opens_admin_page_at_start(const QStringList& arguments) {
    return !arguments.contains(QStringLiteral("--startup")) && !arguments.contains(QStringLiteral("--minimized"));
}

}  // namespace zorvel::tray
