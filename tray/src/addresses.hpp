//! The fixed addresses through which the tray reaches the back end and its pages.
#pragma once

#include <QString>

namespace zorvel::tray {

/// The back end's own address on this machine.
inline constexpr const char* ADMIN_URL = "http://127.0.0.1:8000";

/// The admin address in force: ADMIN_URL, unless ZORVEL_TRAY_ADMIN_URL names another one
/// (used to run the tray against a back end listening elsewhere, as the tests do).
QString admin_url();

/// The admin address followed by "/api/health".
QString health_url(const QString& admin = admin_url());

/// The admin address followed by "/kiosk".
QString kiosk_url(const QString& admin = admin_url());

}  // namespace zorvel::tray
