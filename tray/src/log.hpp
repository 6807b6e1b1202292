//! Console logging of the tray: one line per message on standard error, as the back end writes its console.
#pragma once

#include <QString>

namespace zorvel::tray {

enum class LogLevel { debug, info, warning, error };

/// A named logger; lines read "2026-12-15 09:30:00,123 INFO zorvel.tray: message".
class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}

    void debug(const QString& message) const { write(LogLevel::debug, message); }
    void info(const QString& message) const { write(LogLevel::info, message); }
    void warning(const QString& message) const { write(LogLevel::warning, message); }
    void error(const QString& message) const { write(LogLevel::error, message); }

    void write(LogLevel level, const QString& message) const;

private:
    QString name_;
};

/// Messages below this level are dropped; INFO unless changed.
void set_log_threshold(LogLevel level);

/// The line written for one message, without its end of line (the time stamp is local time).
QString format_log_line(LogLevel level, const QString& logger_name, const QString& message);

}  // namespace zorvel::tray
