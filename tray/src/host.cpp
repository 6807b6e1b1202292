/*
 * Gives the tray its access to the operating system. The platform and the kind of build are fixed
 * at compile time, while programs, addresses and processes are handled through Qt at run time.
 * Failures come back as an empty optional or false, or are logged or dropped, depending on the
 * method.
 */
#include "host.hpp"

#include "log.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray")};

}  // namespace

Platform current_platform() {
#if defined(_WIN32)
    return Platform::Windows;
#elif defined(__APPLE__)
    return Platform::MacOS;
#elif defined(__linux__)
    return Platform::Linux;
#else
    return Platform::Other;
#endif
}

bool is_packaged_build() {
#ifdef ZORVEL_PACKAGED_BUILD
    return true;
#else
    return false;
#endif
}

std::optional<QString> SystemHost::find_program(const QString& program) {
    const QString path = QStandardPaths::findExecutable(program);
    // Qt reports a program it cannot find as an empty path.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void SystemHost::run_quietly(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Blocks the caller until the program ends: -1 removes Qt's default limit of 30 seconds. A
    // program that cannot start is skipped silently.
    if (process.waitForStarted()) process.waitForFinished(-1);
}

bool SystemHost::start_detached(const QString& program, const QStringList& arguments) {
    qint64 pid = 0;
    if (QProcess::startDetached(program, arguments, QString(), &pid)) return true;
    logger.warning(QStringLiteral("Impossible de lancer %1").arg(program));
    return false;
}

void SystemHost::open_url(const QUrl& url) {
    if (!QDesktopServices::openUrl(url)) logger.warning(QStringLiteral("Impossible d'ouvrir %1").arg(url.toString()));
}

void SystemHost::set_thread_execution_state(unsigned long flags) {
#if defined(_WIN32)
    SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
#else
    (void)flags;
#endif
}

std::optional<long long> SystemHost::find_process(const QString& name) {
    // pgrep matches the whole process name with -x on Linux and macOS alike.
    QProcess pgrep;
    pgrep.setStandardErrorFile(QProcess::nullDevice());
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-x"), name});
    // Also false when pgrep cannot be started, so a system without it reports no process.
    if (!pgrep.waitForFinished(2000)) return std::nullopt;
    const QList<QByteArray> lines = pgrep.readAllStandardOutput().split('\n');
    bool ok = false;
    // pgrep prints one id per line, so "412\n987\n" gives 412. Without a match the first line is
    // empty, the conversion fails and the result is empty.
    const long long pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return pid;
}

}  // namespace zorvel::tray
