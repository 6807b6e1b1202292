#pragma once
//! The "not found" texts of the media records, shared by their streams and their library routes.

#include <string_view>

namespace zorvel::core::messages {

inline constexpr std::string_view VIDEO_NOT_FOUND = "Vidéo non trouvée";
inline constexpr std::string_view BACKGROUND_NOT_FOUND = "Fond animé non trouvé";
inline constexpr std::string_view AUDIO_TRACK_NOT_FOUND = "Piste audio non trouvée";
inline constexpr std::string_view RADIO_TRACK_NOT_FOUND = "Morceau non trouvé";
inline constexpr std::string_view COVER_NOT_FOUND = "Pochette non trouvée";
inline constexpr std::string_view ANNOUNCEMENT_NOT_FOUND = "Rappel non trouvé";
inline constexpr std::string_view FILE_MISSING = "Fichier manquant sur le disque";
/// A record whose stored file lies outside its library folder: it is left as it is.
inline constexpr std::string_view FILE_OUTSIDE_LIBRARY =
    "Fichier introuvable dans la bibliothèque : l'élément n'a pas été modifié.";

}  // namespace zorvel::core::messages
