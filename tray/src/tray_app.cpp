#include "tray_app.hpp"

#include "addresses.hpp"
#include "backend_command.hpp"
#include "backend_supervisor.hpp"
#include "browser_wait.hpp"
#include "desktop_shortcut.hpp"
#include "health_probe.hpp"
#include "host.hpp"
#include "launch_agent.hpp"
#include "log.hpp"
#include "startup_switches.hpp"
#include "termination_signals.hpp"
#include "thread_name.hpp"
#include "tray_menu.hpp"

#include <QApplication>

#include <thread>

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray")};

}  // namespace

int run(int argc, char** argv) {
    set_log_threshold(LogLevel::info);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);  // the tray has no window; only "Quitter" ends it
    SystemHost host;
    const QString admin = admin_url();

    if (is_backend_running(health_url(admin))) {
        logger.info(QStringLiteral("Zorvel est déjà actif en arrière-plan. Ouverture de l'interface web."));
        host.open_url(QUrl(admin));
        return 0;
    }

    ensure_launch_agent_macos();
    ensure_desktop_shortcut();

    SupervisorOptions options;
    options.health_url = health_url(admin);
    BackendSupervisor supervisor(backend_command(), options);
    supervisor.start();

    // Joined (after a stop request) before the application goes away, so its last call can never
    // reach a destroyed application object.
    std::jthread browser_opener;
    if (opens_admin_page_at_start(app.arguments())) {
        browser_opener = std::jthread([&app, &host, admin](std::stop_token stop) {
            set_current_thread_name("zorvel-open-browser");
            open_browser_when_ready(
                admin, [admin] { return is_backend_running(health_url(admin)); },
                [&app, &host](const QString& url) {
                    // The desktop services belong to the main thread.
                    QMetaObject::invokeMethod(&app, [&host, url] { host.open_url(QUrl(url)); }, Qt::QueuedConnection);
                },
                BrowserWaitOptions{}, stop);
        });
    }

    // Ended from outside (session logout, Ctrl+C): the same as "Quitter".
    TerminationSignals termination([&supervisor] {
        logger.info(QStringLiteral("Signal d'arrêt reçu — arrêt de Zorvel"));
        supervisor.stop();
        QCoreApplication::quit();
    });

    TrayMenu menu(supervisor, host);
    if (!menu.show()) {
        logger.warning(QStringLiteral("Zone de notification indisponible — ZorvelTray continue sans icône."));
    }
    const int status = app.exec();
    supervisor.stop();
    return status;
}

}  // namespace zorvel::tray
