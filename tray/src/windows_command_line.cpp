/*
 * Joins arguments into the single string a Windows program receives, quoting them so that the
 * usual parsing rules split it back into the same arguments.
 */
#include "child_process.hpp"

namespace zorvel::tray {
namespace {

QString quote_argument(const QString& argument) {
    // An empty argument needs quotes too, or it would vanish between two spaces.
    const bool needs_quotes = argument.isEmpty() || argument.contains(QLatin1Char(' ')) ||
                              argument.contains(QLatin1Char('\t')) || argument.contains(QLatin1Char('"'));
    if (!needs_quotes) return argument;
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Backslashes are literal except before a quote, so the run counted so far is doubled
            // there and one more escapes the quote: one backslash before a quote becomes three.
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        } else {
            quoted += QString(backslashes, QLatin1Char('\\'));
        }
        backslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote would escape it: double them.
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

}  // namespace

QString windows_command_line(const QStringList& arguments) {
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString& argument : arguments) parts << quote_argument(argument);
    return parts.join(QLatin1Char(' '));
}

}  // namespace zorvel::tray
