/*
 * Texts that do not vary are string_view constants, so a caller that needs a std::string builds
 * one, while texts carrying a name, number or id are functions that format a new string on each
 * call.
 */
#pragma once
//! The French texts of audio courses and audio playlists, written once here.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace zorvel::media::audio_messages {

inline constexpr std::string_view NO_FILES = "Aucun fichier MP3 fourni pour l'import du cours audio.";
inline constexpr std::string_view NO_MP3_IN_ARCHIVE = "Aucun fichier MP3 trouvé dans l'archive ZIP.";
inline std::string no_mp3_in_folder(std::string_view name) {
    return fmt::format("Le dossier {} ne contient aucun fichier MP3.", name);
}
// The number is printed as given, so the caller has to count from one.
inline std::string default_track_title(std::size_t n) { return fmt::format("Piste {}", n); }
inline constexpr std::string_view DEFAULT_COURSE_TITLE = "Cours importé";

inline constexpr std::string_view TITLE_REQUIRED = "Le titre du cours est requis";
inline constexpr std::string_view COURSE_NOT_FOUND = "Cours audio non trouvé";
inline constexpr std::string_view COURSE_DELETED = "Cours audio supprimé avec succès";
// Sent when the set of ids in the request differs from the stored set; the order of the ids plays
// no part in it.
inline constexpr std::string_view REORDER_MISMATCH = "La liste fournie ne correspond pas exactement aux pistes du cours";

inline constexpr std::string_view PLAYLIST_NOT_FOUND = "Playlist audio non trouvée";
inline constexpr std::string_view PLAYLIST_DELETED = "Playlist audio supprimée avec succès";
inline std::string track_missing(long long id) { return fmt::format("Piste audio {} introuvable", id); }
inline std::string background_missing(long long id) { return fmt::format("Fond animé {} introuvable", id); }

}  // namespace zorvel::media::audio_messages
