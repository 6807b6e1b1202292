/*
 * Formats log messages and writes them to standard error. Logger::write drops those below the
 * shared threshold, builds the line outside the lock and holds the lock only for the output.
 */
#include "log.hpp"

#include <QDateTime>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace zorvel::tray {
namespace {

// Atomic because one thread may change it while others log.
std::atomic<LogLevel> threshold{LogLevel::info};

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "DEBUG";
        case LogLevel::info: return "INFO";
        case LogLevel::warning: return "WARNING";
        case LogLevel::error: return "ERROR";
    }
    // Reached only for a value outside the enumeration.
    return "INFO";
}

}  // namespace

void set_log_threshold(LogLevel level) { threshold = level; }

QString format_log_line(LogLevel level, const QString& logger_name, const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
    // One arg call with all four values replaces the markers in a single pass, so a "%1" inside a
    // message stays as written.
    return QStringLiteral("%1 %2 %3: %4").arg(stamp, QLatin1String(level_name(level)), logger_name, message);
}

void Logger::write(LogLevel level, const QString& message) const {
    // The comparison relies on LogLevel being declared from least to most severe.
    if (level < threshold.load()) return;
    const QByteArray line = format_log_line(level, name_, message).toUtf8() + '\n';
    // Several threads log (supervision, health poll, menu); one lock keeps their lines whole.
    static std::mutex output_lock;
    std::lock_guard guard(output_lock);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace zorvel::tray
