/*
 * Holds each French sentence the radio code shows, either as a fixed text or as a small builder.
 * Fixed texts are constexpr views over string literals, so they cost no allocation and stay valid
 * for the whole program. Texts with a variable part are inline functions that format their
 * arguments into a new std::string owned by the caller. A few constants are aliases of texts kept
 * in other headers, so rewording those sources changes them here too.
 */
#pragma once
//! The French texts of the radio library, radio playlists and announcements, written once here.

#include "core/streaming/not_found_messages.hpp"
#include "media/library_messages.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace zorvel::media::radio_messages {

// Imports.
inline constexpr std::string_view NO_TRACK_FILES = "Aucun fichier audio pris en charge fourni pour l'import radio.";
inline constexpr std::string_view ALL_TRACKS_FAILED =
    "Aucun morceau n'a pu être importé (tous les fichiers ont échoué).";
inline constexpr std::string_view NO_AUDIO_IN_ARCHIVE = "Aucun fichier audio trouvé dans l'archive ZIP.";
inline constexpr std::string_view NO_ANNOUNCEMENT_FILES =
    "Aucun fichier audio pris en charge fourni pour l'import de rappels.";
inline constexpr std::string_view ALL_ANNOUNCEMENTS_FAILED =
    "Aucun rappel n'a pu être importé (tous les fichiers ont échoué).";
// The extension is inserted as given, dot included: ".xyz" ends the sentence with ".xyz".
inline std::string unsupported_format(std::string_view ext) {
    return fmt::format("Format audio non pris en charge : {}", ext);
}
inline std::string no_audio_stream(std::string_view name) {
    return fmt::format("Le fichier {} ne contient aucune piste audio lisible.", name);
}
// Both parameters have the same type, so swapped arguments still compile: the file comes first,
// the reason after the colon second.
inline std::string transcode_failed(std::string_view src, std::string_view tail) {
    return fmt::format("Transcodage échoué pour {}: {}", src, tail);
}
inline std::string loudness_failed(std::string_view src, std::string_view tail) {
    return fmt::format("Normalisation loudness échouée pour {}: {}", src, tail);
}
// Shares its opening with loudness_failed but carries a fixed reason; reword both together to keep
// them alike.
inline std::string loudness_measure_incomplete(std::string_view src) {
    return fmt::format("Normalisation loudness échouée pour {}: mesure incomplète", src);
}
// A fragment without capital or full stop, fit to follow a colon. extract_radio_metadata has the
// same words as its own literal, so a change here does not reach its log line.
inline constexpr std::string_view TOOL_TIMED_OUT = "délai dépassé";

// Library routes.
inline constexpr std::string_view TRACK_NOT_FOUND = core::messages::RADIO_TRACK_NOT_FOUND;
inline constexpr std::string_view TRACK_DELETED = "Morceau supprimé";
inline constexpr std::string_view TITLE_EMPTY = "Le titre ne peut pas être vide";
inline std::string invalid_image(std::string_view error) { return fmt::format("Image invalide : {}", error); }
inline constexpr std::string_view TAG_NAME_REQUIRED = "Le nom du tag est requis";
inline constexpr std::string_view TAG_EXISTS = "Ce tag existe déjà";
inline constexpr std::string_view TAG_NOT_FOUND = "Tag non trouvé";
inline constexpr std::string_view TAG_DELETED = "Tag supprimé";

// Playlists.
inline constexpr std::string_view PLAYLIST_NOT_FOUND = "Playlist radio non trouvée";
// playlist_name answers with this text for a name made only of white space as well as for an empty
// one.
inline constexpr std::string_view PLAYLIST_NAME_EMPTY = library_messages::PLAYLIST_NAME_EMPTY;
inline constexpr std::string_view PLAYLIST_DELETED = "Playlist radio supprimée";
// The id is printed in plain decimal: 42 gives "Morceau 42 introuvable".
inline std::string track_missing(long long id) { return fmt::format("Morceau {} introuvable", id); }

// Announcements and rules.
inline constexpr std::string_view DESCRIPTION_REQUIRED = "La description est obligatoire";
inline constexpr std::string_view DESCRIPTION_EMPTY = "La description ne peut pas être vide";
inline constexpr std::string_view ANNOUNCEMENT_NOT_FOUND = core::messages::ANNOUNCEMENT_NOT_FOUND;
inline constexpr std::string_view ANNOUNCEMENT_DELETED = "Rappel supprimé";
inline constexpr std::string_view NO_ANNOUNCEMENT_AVAILABLE = "Aucun rappel disponible";
inline std::string import_impossible(std::string_view error) { return fmt::format("Import impossible : {}", error); }
inline constexpr std::string_view RULE_NOT_FOUND = "Règle non trouvée";
inline constexpr std::string_view RULE_DELETED = "Règle supprimée";
// Quotes the refused entry and adds the expected form: "8h" gives "Horaire invalide : '8h'
// (attendu HH:MM)".
inline std::string time_not_hhmm(std::string_view entry) {
    return fmt::format("Horaire invalide : '{}' (attendu HH:MM)", entry);
}
// Same opening without the hint about the form, which would not help for an entry such as "25:00".
inline std::string time_out_of_range(std::string_view entry) { return fmt::format("Horaire invalide : '{}'", entry); }
// The sentence spells the field name n_tracks literally, so it has to follow if that field is
// renamed; the two texts below do likewise with theirs.
inline constexpr std::string_view N_TRACKS_REQUIRED = "n_tracks est requis pour une règle « toutes les N musiques »";
inline constexpr std::string_view INTERVAL_REQUIRED =
    "interval_minutes est requis pour une règle « toutes les X minutes »";
inline constexpr std::string_view TIMES_REQUIRED = "times_of_day est requis pour une règle « à heures fixes »";

}  // namespace zorvel::media::radio_messages
