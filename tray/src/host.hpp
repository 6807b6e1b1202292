//! The few things the desktop integration asks of the host system, behind one interface so that the
//! decisions of every platform can run (and be tested) on any of them.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zorvel::tray {

enum class Platform { Windows, Linux, MacOS, Other };

/// The platform this program was built for.
Platform current_platform();

/// True for the packaged program; false when running from a development tree.
bool is_packaged_build();

class Host {
public:
    virtual ~Host() = default;
    /// Absolute path of `program` found on the search path.
    virtual std::optional<QString> find_program(const QString& program) = 0;
    /// Runs a program to its end with its output discarded; its exit status does not matter.
    virtual void run_quietly(const QString& program, const QStringList& arguments) = 0;
    /// Starts an independent process that outlives the tray; false when it could not start.
    virtual bool start_detached(const QString& program, const QStringList& arguments) = 0;
    /// Opens an address in the user's default browser.
    virtual void open_url(const QUrl& url) = 0;
    /// Windows: SetThreadExecutionState for the calling thread.
    virtual void set_thread_execution_state(unsigned long flags) = 0;
    /// Id of a running process whose name is exactly `name`.
    virtual std::optional<long long> find_process(const QString& name) = 0;
};

/// The real host: QProcess, QStandardPaths, QDesktopServices (the latter needs a QGuiApplication).
class SystemHost : public Host {
public:
    std::optional<QString> find_program(const QString& program) override;
    void run_quietly(const QString& program, const QStringList& arguments) override;
    bool start_detached(const QString& program, const QStringList& arguments) override;
    void open_url(const QUrl& url) override;
    void set_thread_execution_state(unsigned long flags) override;
    std::optional<long long> find_process(const QString& name) override;
};

}  // namespace zorvel::tray
