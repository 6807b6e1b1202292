/*
 * Treats the shortcut as optional: the helpers return quietly when something they need is absent,
 * and a standard exception is caught in the public function and logged at debug level. An entry
 * already on the desktop is left as it is, so the check can be repeated at each start. The
 * overload without arguments fills in the context from the running program.
 */
#include "desktop_shortcut.hpp"

#include "log.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray")};

/// True for any directory entry, a dangling link included.
bool entry_exists(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone; isSymLink() looks at the entry
    // itself.
    return info.exists() || info.isSymLink();
}

void ensure_linux_shortcut(Host& host, const ShortcutContext& context) {
    if (!QFileInfo(context.installed_entry).isFile()) return;
    const QDir home(context.home);
    QString desktop;
    // When both directories exist, the first in this list wins.
    for (const QString& name : {QStringLiteral("Desktop"), QStringLiteral("Bureau")}) {
        if (QFileInfo(home.filePath(name)).isDir()) {
            desktop = home.filePath(name);
            break;
        }
    }
    if (desktop.isEmpty()) return;
    const QString shortcut = QDir(desktop).filePath(QStringLiteral("zorvel.desktop"));
    if (entry_exists(shortcut)) return;
    if (!QFile::copy(context.installed_entry, shortcut)) {
        // Caught in ensure_desktop_shortcut(), so it ends up as a debug message.
        throw std::runtime_error(QStringLiteral("copie vers %1 impossible").arg(shortcut).toStdString());
    }
    // Amounts to mode 0755: read, write and execute for the owner, read and execute for everyone
    // else. The copy would otherwise keep the installed entry's permissions.
    QFile::setPermissions(shortcut, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
    // Without gio the shortcut still exists, only without the mark.
    if (const auto gio = host.find_program(QStringLiteral("gio"))) {
        host.run_quietly(*gio, {QStringLiteral("set"), shortcut, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    }
    logger.info(QStringLiteral("Raccourci Bureau Linux créé : %1").arg(shortcut));
}

void ensure_macos_shortcut(const ShortcutContext& context) {
    // The executable lies in <bundle>.app/Contents/MacOS/.
    QDir bundle_dir = QFileInfo(context.executable_path).absoluteDir();
    // From /Applications/Z.app/Contents/MacOS the first step gives Contents and the second Z.app.
    if (!bundle_dir.cdUp() || !bundle_dir.cdUp()) return;
    const QString bundle = bundle_dir.absolutePath();
    // An executable run from outside a bundle stops here: from /usr/local/bin the two steps lead
    // to /usr.
    if (!bundle.endsWith(QLatin1String(".app"))) return;
    const QString desktop = QDir(context.home).filePath(QStringLiteral("Desktop"));
    if (!QFileInfo(desktop).isDir()) return;
    const QString link = QDir(desktop).filePath(QFileInfo(bundle).fileName());
    if (entry_exists(link)) return;
    if (QFile::link(bundle, link)) logger.info(QStringLiteral("Raccourci Bureau macOS créé : %1 -> %2").arg(link, bundle));
}

}  // namespace

void ensure_desktop_shortcut(Host& host, const ShortcutContext& context) {
    try {
        if (context.platform == Platform::Linux) {
            ensure_linux_shortcut(host, context);
        } else if (context.platform == Platform::MacOS && context.packaged) {
            ensure_macos_shortcut(context);
        }
    } catch (const std::exception& error) {
        logger.debug(QStringLiteral("Vérification du raccourci Bureau ignorée : %1").arg(QString::fromUtf8(error.what())));
    }
}

void ensure_desktop_shortcut() {
    SystemHost host;
    // The braces fill ShortcutContext by position, so this order must follow its field order.
    ensure_desktop_shortcut(host, {current_platform(), is_packaged_build(), QDir::homePath(),
                                   QLatin1String(INSTALLED_DESKTOP_ENTRY), QCoreApplication::applicationFilePath()});
}

}  // namespace zorvel::tray
