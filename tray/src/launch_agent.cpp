/*
 * Keeps the macOS launch agent in step with the program's current path. ensure_launch_agent_macos
 * reads the program arguments from the existing property list and stops if they match; otherwise
 * install writes a new list and has launchctl reload it. The writer and the reader must agree on
 * the ProgramArguments layout, or the agent would be rewritten at each start. Failures in install
 * are thrown as exceptions and end as a logged warning.
 */
#include "launch_agent.hpp"

#include "log.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace zorvel::tray {
namespace {

const Logger logger{QStringLiteral("zorvel.tray")};

void write_key_string(QXmlStreamWriter& xml, const QString& key, const QString& value) {
    xml.writeTextElement(QStringLiteral("key"), key);
    xml.writeTextElement(QStringLiteral("string"), value);
}

/// Skips the value element that follows a key, whatever its depth.
void skip_value(QXmlStreamReader& xml) {
    // The reader stands on the key's end tag, so this first moves to the value's start tag.
    // Skipping that whole element keeps nested keys, such as SuccessfulExit inside KeepAlive, from
    // being taken for top-level ones. At the end of the input the loop simply stops.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            xml.skipCurrentElement();
            return;
        }
    }
}

// Expects the reader on the array's start tag and leaves it on the end tag. An element other than
// a string rejects the whole list; an empty array gives an empty list.
std::optional<QStringList> read_string_array(QXmlStreamReader& xml) {
    QStringList values;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("string")) return std::nullopt;
        values << xml.readElementText();
    }
    return values;
}

void install(Host& host, const LaunchAgentPaths& paths, const QString& program_path, unsigned uid) {
    // QSaveFile doesn't create directories, so the agent's directory has to exist before the file
    // is opened.
    if (!QDir().mkpath(paths.log_directory) || !QDir().mkpath(QFileInfo(paths.agent_file).absolutePath())) {
        throw std::runtime_error("création des dossiers impossible");
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the previous agent file in place.
    QSaveFile file(paths.agent_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(launch_agent_plist(program_path, paths.log_directory)) < 0 ||
        !file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    // For uid 501 the domain is gui/501 and the service is gui/501/com.zorvel.app.
    const QString domain = QStringLiteral("gui/%1").arg(uid);
    // An agent already loaded under this label has to be removed first, as launchctl won't
    // bootstrap it twice. On a first install there is nothing to remove, and that failure is
    // ignored.
    host.run_quietly(QStringLiteral("launchctl"),
                     {QStringLiteral("bootout"), domain + QLatin1Char('/') + QLatin1String(LAUNCH_AGENT_LABEL)});
    host.run_quietly(QStringLiteral("launchctl"), {QStringLiteral("bootstrap"), domain, paths.agent_file});
    logger.info(QStringLiteral("LaunchAgent installé et activé : %1 -> %2").arg(paths.agent_file, program_path));
}

}  // namespace

LaunchAgentPaths launch_agent_paths(const QString& home) {
    const QDir directory(home);
    return {directory.filePath(QStringLiteral("Library/LaunchAgents/%1.plist").arg(QLatin1String(LAUNCH_AGENT_LABEL))),
            directory.filePath(QStringLiteral("Library/Logs/Zorvel"))};
}

// The stream writer escapes special characters, so a path containing an ampersand is still valid
// XML and plist_program_arguments reads back the same path. Keys and values must be written in
// strict alternation.
QByteArray launch_agent_plist(const QString& program_path, const QString& log_directory) {
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);  // one tab per level, as property lists are usually written
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("dict"));
    write_key_string(xml, QStringLiteral("Label"), QLatin1String(LAUNCH_AGENT_LABEL));
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("ProgramArguments"));
    xml.writeStartElement(QStringLiteral("array"));
    // The path is the only argument, with no switches; the comparison in ensure_launch_agent_macos
    // relies on a list of exactly one entry.
    xml.writeTextElement(QStringLiteral("string"), program_path);
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("RunAtLoad"));
    xml.writeEmptyElement(QStringLiteral("true"));
    // Started again after a crash, not after the user quits.
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("KeepAlive"));
    xml.writeStartElement(QStringLiteral("dict"));
    xml.writeTextElement(QStringLiteral("key"), QStringLiteral("SuccessfulExit"));
    xml.writeEmptyElement(QStringLiteral("false"));
    xml.writeEndElement();
    write_key_string(xml, QStringLiteral("ProcessType"), QStringLiteral("Interactive"));
    const QDir logs(log_directory);
    write_key_string(xml, QStringLiteral("StandardOutPath"), logs.filePath(QStringLiteral("ZorvelTray.out.log")));
    write_key_string(xml, QStringLiteral("StandardErrorPath"), logs.filePath(QStringLiteral("ZorvelTray.err.log")));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

// Walks the top-level dictionary as key and value pairs. A wrong root, a non-key element where a
// key is due or an XML error gives nothing, while a well-formed list without ProgramArguments
// gives an empty list.
std::optional<QStringList> plist_program_arguments(const QByteArray& plist) {
    QXmlStreamReader xml(plist);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist")) return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict")) return std::nullopt;
    QStringList arguments;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) return std::nullopt;
        const QString key = xml.readElementText();
        if (key != QLatin1String("ProgramArguments")) {
            skip_value(xml);
            continue;
        }
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("array")) return std::nullopt;
        const auto values = read_string_array(xml);
        if (!values) return std::nullopt;
        // If the key occurs twice, the last array wins.
        arguments = *values;
    }
    // Read to the end so that a truncated file counts as corrupt.
    while (!xml.atEnd()) xml.readNext();
    if (xml.hasError()) return std::nullopt;
    return arguments;
}

void ensure_launch_agent_macos(Host& host, Platform platform, bool packaged, const LaunchAgentPaths& paths,
                               const QString& program_path, unsigned uid) {
    // Elsewhere, and in a development tree, nothing is read or written.
    if (platform != Platform::MacOS || !packaged) return;
    QFile existing(paths.agent_file);
    if (existing.exists()) {
        // A file that exists but can't be opened is treated like a corrupt one and leads to a
        // rewrite.
        const auto arguments = existing.open(QIODevice::ReadOnly) ? plist_program_arguments(existing.readAll())
                                                                   : std::nullopt;
        // Only the program arguments are compared: changing another key in launch_agent_plist
        // doesn't update agents already installed with the same path.
        if (arguments && *arguments == QStringList{program_path}) return;
        // An empty list also lands here, since it differs from the one-entry list.
        if (arguments) {
            logger.info(QStringLiteral("LaunchAgent obsolète (chemin enregistré différent de %1) — réparation.").arg(program_path));
        } else {
            logger.warning(QStringLiteral("LaunchAgent illisible/corrompu — réécriture."));
        }
    }
    try {
        // Also reached without any message when no agent file exists yet.
        install(host, paths, program_path, uid);
    } catch (const std::exception& error) {
        logger.warning(QStringLiteral("Échec de l'installation du LaunchAgent macOS (lancement automatique désactivé) : %1")
                           .arg(QString::fromUtf8(error.what())));
    }
}

void ensure_launch_agent_macos() {
#if defined(_WIN32)
    // A placeholder: the platform check returns before the uid is used.
    const unsigned uid = 0;
#else
    const unsigned uid = ::getuid();
#endif
    SystemHost host;
    // The canonical path resolves symbolic links, so starting the program through a link doesn't
    // make the stored path look outdated.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    ensure_launch_agent_macos(host, current_platform(), is_packaged_build(), launch_agent_paths(QDir::homePath()),
                              program, uid);
}

}  // namespace zorvel::tray
