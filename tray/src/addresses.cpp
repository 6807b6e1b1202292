/*
 * Builds the back end's URLs by plain concatenation, so the base must carry no trailing slash; a
 * variable set but empty counts as unset.
 */
#include "addresses.hpp"

#include <QProcessEnvironment>

namespace zorvel::tray {

QString admin_url() {
    const QString from_environment = qEnvironmentVariable("ZORVEL_TRAY_ADMIN_URL");
    return from_environment.isEmpty() ? QString::fromLatin1(ADMIN_URL) : from_environment;
}

QString health_url(const QString& admin) { return admin + QStringLiteral("/api/health"); }

QString kiosk_url(const QString& admin) { return admin + QStringLiteral("/kiosk"); }

}  // namespace zorvel::tray
