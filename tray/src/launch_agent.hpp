//! The macOS launch agent that starts the tray at login and again after an abnormal end.
#pragma once

#include "host.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvel::tray {

inline constexpr const char* LAUNCH_AGENT_LABEL = "com.zorvel.app";

struct LaunchAgentPaths {
    QString agent_file;     ///< ~/Library/LaunchAgents/com.zorvel.app.plist
    QString log_directory;  ///< ~/Library/Logs/Zorvel
};

LaunchAgentPaths launch_agent_paths(const QString& home);

/// The XML property list of the agent that runs `program_path`.
QByteArray launch_agent_plist(const QString& program_path, const QString& log_directory);

/// ProgramArguments of an XML property list: empty when the list has none, nothing when the text is
/// not a readable property list.
std::optional<QStringList> plist_program_arguments(const QByteArray& plist);

/// Writes and reloads the agent unless it already runs `program_path`. Only on macOS and only for the
/// packaged program; never fails its caller.
void ensure_launch_agent_macos(Host& host, Platform platform, bool packaged, const LaunchAgentPaths& paths,
                               const QString& program_path, unsigned uid);

/// The same for the running program and user.
void ensure_launch_agent_macos();

}  // namespace zorvel::tray
