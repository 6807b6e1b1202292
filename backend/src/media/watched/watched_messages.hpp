/*
 * Each function fills a fixed French sentence with the caller's texts and returns a new string,
 * leaving the logging itself to the caller. Arguments are only read during the call, so the result
 * stays valid after the name or error text it was built from is gone.
 */
#pragma once
//! The technical-log lines of the watched folders, written once here.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace zorvel::media::watched_messages {

inline std::string initialising(std::string_view dir) { return fmt::format("Watcher : Initialisation sur {}", dir); }
// Nothing to fill in, so this stays a view of a literal and needs no allocation.
inline constexpr std::string_view STOPPING = "Watcher : Arrêt de l'observateur...";

// kind_label opens the sentence and is followed by « détecté », so it must be capitalised,
// masculine and singular.
inline std::string file_detected(std::string_view kind_label, std::string_view name) {
    return fmt::format("Watcher : {} détecté dans le dossier surveillé : {}", kind_label, name);
}
inline std::string course_folder_detected(std::string_view name) {
    return fmt::format("Watcher : Dossier de cours audio détecté : {}", name);
}

inline std::string video_launch(std::string_view name) {
    return fmt::format("Watcher : Lancement de l'import pour {}", name);
}
inline std::string video_failed(std::string_view name, std::string_view error) {
    return fmt::format("Watcher : Échec de l'import automatique pour {} : {}", name, error);
}
inline std::string background_launch(std::string_view name) {
    return fmt::format("Watcher : Lancement de l'import du fond animé pour {}", name);
}
inline std::string background_failed(std::string_view name, std::string_view error) {
    return fmt::format("Watcher : Échec de l'import automatique du fond {} : {}", name, error);
}
// Reports a wait that ran out, not an import that failed, so it takes no error text;
// course_not_settled is its counterpart.
inline std::string radio_not_settled(std::string_view name) {
    return fmt::format("Watcher : Le morceau radio {} ne s'est pas stabilisé à temps.", name);
}
inline std::string radio_launch(std::string_view name) {
    return fmt::format("Watcher : Lancement de l'import du morceau radio {}", name);
}
inline std::string radio_failed(std::string_view name, std::string_view error) {
    return fmt::format("Watcher : Échec de l'import automatique du morceau radio {} : {}", name, error);
}
// For a radio file when WatchedFoldersDeps holds no import_radio_file: the file stays where it is,
// so the text speaks of no failure.
inline std::string radio_unavailable(std::string_view name) {
    return fmt::format("Watcher : L'import radio depuis le dossier surveillé n'est pas disponible dans cette "
                       "version ; {} reste dans le dossier.",
                       name);
}
inline std::string course_not_settled(std::string_view name) {
    return fmt::format("Watcher : Le dossier de cours audio {} ne s'est pas stabilisé à temps.", name);
}
inline std::string course_launch(std::string_view name) {
    return fmt::format("Watcher : Lancement de l'import du cours audio {}", name);
}
inline std::string course_failed(std::string_view name, std::string_view error) {
    return fmt::format("Watcher : Échec de l'import automatique du cours audio {} : {}", name, error);
}

// The text promises regular retries, so it fits only a folder that is still being tried again;
// folder_back closes the episode for the same dir.
inline std::string folder_lost(std::string_view dir, std::string_view reason) {
    return fmt::format("Watcher : Le dossier {} ne peut plus être surveillé ({}) ; nouvel essai régulier", dir,
                       reason);
}
inline std::string folder_back(std::string_view dir) {
    return fmt::format("Watcher : Le dossier {} est de nouveau surveillé", dir);
}

}  // namespace zorvel::media::watched_messages
