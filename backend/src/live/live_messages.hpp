#pragma once
//! The French texts of the live playback's routes, written once here.

#include <string_view>

namespace zorvel::live::messages {

// The resume of an interrupted or deferred playback.
inline constexpr std::string_view NOTHING_TO_RESUME = "Aucune action différée à reprendre";
inline constexpr std::string_view SCHEDULED_VIDEO_GONE = "La vidéo programmée n'existe plus dans la bibliothèque";
inline constexpr std::string_view SCHEDULED_PLAYLIST_GONE = "La playlist programmée n'existe plus";
inline constexpr std::string_view SCHEDULE_RELAUNCHED = "Programmation relancée";
inline constexpr std::string_view INTERRUPTED_VIDEO_GONE = "La vidéo interrompue n'existe plus dans la bibliothèque";
inline constexpr std::string_view PLAYBACK_RESUMED = "Lecture reprise";
inline constexpr std::string_view INTERRUPTED_DISMISSED = "Lecture interrompue abandonnée";

}  // namespace zorvel::live::messages
