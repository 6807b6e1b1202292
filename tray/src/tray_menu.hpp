//! The icon in the system tray and its menu.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace zorvel::tray {

class BackendSupervisor;
class Host;

/// "État", "Ouvrir l'administration", "Ouvrir en mode kiosque", "Redémarrer", "Quitter".
class TrayMenu : public QObject {
    Q_OBJECT
public:
    TrayMenu(BackendSupervisor& supervisor, Host& host, QObject* parent = nullptr);
    ~TrayMenu() override;

    /// Shows the icon; false when the desktop has no system tray (the program then goes on without).
    bool show();

private:
    void refresh_status();
    void open_admin();

    BackendSupervisor& supervisor_;
    Host& host_;
    QMenu* menu_;
    QAction* status_;
    QSystemTrayIcon* icon_;
};

}  // namespace zorvel::tray
