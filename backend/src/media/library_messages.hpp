/*
 * Builds user texts in two ways: inline functions format a new string around a name, an error or
 * an id, and constants hold the texts that never vary. Arguments go in unchanged, so the caller
 * decides which form of a name or error the user sees.
 */
#pragma once
//! The French texts that the library's importers and routes show to users, written once here.

#include "core/streaming/not_found_messages.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace zorvel::media::library_messages {

inline std::string not_settled(std::string_view name) {
    return fmt::format("Le fichier {} ne s'est pas stabilisé dans le temps imparti.", name);
}
inline std::string no_space_to_convert(std::string_view name) {
    return fmt::format("Espace disque insuffisant pour convertir le fichier {}.", name);
}
// The second sentence names the two sections that take audio files, so it has to follow if those
// sections are renamed.
inline std::string no_picture(std::string_view name) {
    return fmt::format("Le fichier {} n'a pas d'image : ce n'est pas une vidéo. Un fichier audio s'importe dans "
                       "Cours audio ou dans la radio.",
                       name);
}
inline std::string drm_refused(std::string_view name) {
    return fmt::format("Le fichier {} est protégé par DRM et ne peut pas être lu.", name);
}
// The error text ends the message and no full stop is added after it.
inline std::string invalid_image(std::string_view name, std::string_view error) {
    return fmt::format("Le fichier {} n'est pas une image valide : {}", name, error);
}
inline std::string probe_for_normalize_failed(std::string_view error) {
    return fmt::format("Impossible d'analyser la vidéo : {}", error);
}
// The id tells which entry of a list is at fault: 42 gives "Vidéo 42 introuvable".
inline std::string video_missing_for_playlist(long long video_id) {
    return fmt::format("Vidéo {} introuvable", video_id);
}

// Reuses the streaming code's text, so both places show the same wording; BACKGROUND_NOT_FOUND
// below does likewise.
inline constexpr std::string_view VIDEO_NOT_FOUND = core::messages::VIDEO_NOT_FOUND;
inline constexpr std::string_view VIDEO_DELETED = "Vidéo supprimée avec succès";
inline constexpr std::string_view ALREADY_COMPATIBLE =
    "La vidéo est déjà compatible Direct Play, aucune action requise.";
inline constexpr std::string_view NORMALIZATION_STARTED = "La tâche de normalisation a été démarrée en tâche de fond.";
inline constexpr std::string_view BACKGROUND_NOT_FOUND = core::messages::BACKGROUND_NOT_FOUND;
inline constexpr std::string_view BACKGROUND_DELETED = "Fond animé supprimé avec succès";
inline constexpr std::string_view PLAYLIST_NOT_FOUND = "Playlist non trouvée";
inline constexpr std::string_view PLAYLIST_NAME_EMPTY = "Le nom de la playlist ne peut pas être vide";
inline constexpr std::string_view PLAYLIST_DELETED = "Playlist supprimée avec succès";

}  // namespace zorvel::media::library_messages
