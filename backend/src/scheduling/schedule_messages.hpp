/*
 * Gives each answer a name bound at compile time, which the route handlers turn into the text of
 * an HttpError or the message member of a JSON answer. A string_view owns nothing: it points at a
 * literal that lives as long as the program, so handlers build a std::string where an exception
 * has to own its text.
 */
#pragma once
//! The French texts that the schedule API answers, written once.

#include <string_view>

namespace zorvel::scheduling::messages {

// Goes out with 404 when the schedule id of the path finds no row.
inline constexpr std::string_view NOT_FOUND = "Programmation non trouvée";
inline constexpr std::string_view OVERRIDE_NOT_FOUND = "Override non trouvé";
// An end equal to the start gets this answer too, since an empty window has nothing to list.
inline constexpr std::string_view END_BEFORE_START_WINDOW = "La date de fin doit être postérieure à la date de début";
inline constexpr std::string_view ONCE_NEEDS_DATE = "Une programmation ponctuelle nécessite une date/heure";
inline constexpr std::string_view ONCE_IN_PAST = "Une programmation ponctuelle doit être dans le futur";
inline constexpr std::string_view NEEDS_DAY = "Une programmation récurrente nécessite au moins un jour de la semaine";
// Days count from Monday as 0, unlike tm_wday of the C library, where 0 is Sunday.
inline constexpr std::string_view BAD_DAY = "Jour de semaine invalide (attendu 0=lundi à 6=dimanche)";
inline constexpr std::string_view BAD_TIME = "Heure invalide (attendu HH:MM)";
inline constexpr std::string_view BAD_END_TIME = "Heure de fin invalide (attendu HH:MM)";
inline constexpr std::string_view END_BEFORE_START =
    "L'heure de fin doit être après l'heure de début (fenêtres à cheval sur minuit non prises en charge)";
inline constexpr std::string_view OVERRIDE_ONLY_RECURRING =
    "Les overrides ne s'appliquent qu'aux programmations récurrentes";
inline constexpr std::string_view BAD_OCCURRENCE_DATE = "Date d'occurrence invalide (attendu YYYY-MM-DD)";
// A replacement id of 0 counts as no target and gets this answer as well.
inline constexpr std::string_view REPLACEMENT_NEEDED = "Une occurrence remplacée nécessite une cible de remplacement";
inline constexpr std::string_view DELETED = "Programmation supprimée avec succès";
inline constexpr std::string_view OVERRIDE_DELETED = "Override supprimé, l'occurrence redevient normale";
/// "Cible introuvable ({type} {id})"
inline constexpr std::string_view TARGET_MISSING = "Cible introuvable ({} {})";

}  // namespace zorvel::scheduling::messages
