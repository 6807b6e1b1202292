/*
 * Builds the tray icon and its menu and turns clicks into calls on the supervisor, the host or the
 * kiosk launcher. The constructor prepares everything, but the icon appears only once show
 * succeeds. Both supervisor and host are held by reference and must outlive the menu.
 */
#include "tray_menu.hpp"

#include "addresses.hpp"
#include "backend_supervisor.hpp"
#include "host.hpp"
#include "icon_image.hpp"
#include "kiosk_launch.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace zorvel::tray {

TrayMenu::TrayMenu(BackendSupervisor& supervisor, Host& host, QObject* parent)
    : QObject(parent), supervisor_(supervisor), host_(host), menu_(new QMenu()), icon_(new QSystemTrayIcon(this)) {
    status_ = menu_->addAction(QString());
    // Disabled because this entry only displays the status.
    status_->setEnabled(false);
    menu_->addSeparator();
    QAction* admin = menu_->addAction(QStringLiteral("Ouvrir l'administration"), this, &TrayMenu::open_admin);
    menu_->setDefaultAction(admin);
    menu_->addAction(QStringLiteral("Ouvrir en mode kiosque"), this, [] { launch_kiosk_browser(); });
    menu_->addAction(QStringLiteral("Redémarrer"), this, [this] { supervisor_.restart_now(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quitter"), this, [this] {
        // The back end is stopped before the event loop is told to end; run calls stop once more
        // after the loop, so stop has to tolerate a repeat.
        supervisor_.stop();
        QCoreApplication::quit();
    });
    // The child may end or come back at any moment: the status is read when the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, &TrayMenu::refresh_status);
    // Gives the entry a text before the menu is first opened.
    refresh_status();

    icon_->setObjectName(QStringLiteral("zorvel"));
    icon_->setToolTip(QStringLiteral("Zorvel"));
    icon_->setIcon(QIcon(QPixmap::fromImage(load_icon_image())));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click; other activation reasons are ignored here.
        if (reason == QSystemTrayIcon::Trigger) open_admin();
    });
}

// The menu has no parent and setContextMenu doesn't take ownership, so it is deleted by hand; the
// icon is a child of this object.
TrayMenu::~TrayMenu() { delete menu_; }

bool TrayMenu::show() {
    // On false the icon stays hidden, and run carries on without it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_->show();
    return true;
}

void TrayMenu::refresh_status() {
    status_->setText(supervisor_.is_running() ? QStringLiteral("État : en ligne") : QStringLiteral("État : hors ligne"));
}

void TrayMenu::open_admin() { host_.open_url(QUrl(admin_url())); }

}  // namespace zorvel::tray
