//! The shortcut that the tray puts on the user's desktop on Linux and macOS.
#pragma once

#include "host.hpp"

#include <QString>

namespace zorvel::tray {

/// The desktop entry installed by the Linux package.
inline constexpr const char* INSTALLED_DESKTOP_ENTRY = "/usr/share/applications/zorvel.desktop";

struct ShortcutContext {
    Platform platform = Platform::Other;
    bool packaged = false;
    QString home;                    ///< the user's home directory
    QString installed_entry;         ///< Linux: the package's desktop entry
    QString executable_path;         ///< macOS: the running executable, inside its .app bundle
};

/// Linux: copies the installed entry as "zorvel.desktop" into the first of ~/Desktop and ~/Bureau that
/// exists, executable and (with gio) trusted, unless it is already there. macOS, packaged program only:
/// a link to the application bundle on ~/Desktop. Never fails its caller.
void ensure_desktop_shortcut(Host& host, const ShortcutContext& context);

/// The same for the running program and user.
void ensure_desktop_shortcut();

}  // namespace zorvel::tray
