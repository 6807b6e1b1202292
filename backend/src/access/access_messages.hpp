/*
 * Gathers the French texts of access control as compile-time string_view constants, so using one
 * allocates nothing. Those containing {} are format patterns: the caller must pass its arguments
 * in the order of the placeholders.
 */
#pragma once
//! What access control says to people (answers) and to the technical log.

#include <string_view>

namespace zorvel::access::messages {

// Answers
inline constexpr std::string_view NOT_AUTHENTICATED =
    "Connexion requise : connectez-vous à l'administration ou associez cet appareil.";
inline constexpr std::string_view NOT_ALLOWED = "Cet appareil n'a pas le droit de faire cela.";
// The gate sends this with a 403 when the caller is already a manager; other roles get NOT_ALLOWED
// on the same route.
inline constexpr std::string_view CONFIRMATION_REQUIRED =
    "Confirmez d'abord le mot de passe de l'administration : cette action ne peut pas être annulée.";
inline constexpr std::string_view MACHINE_ONLY = "Seul l'ordinateur du studio peut faire cela.";
// The minimum is written into the sentence, so a change of the length rule has to be repeated
// here.
inline constexpr std::string_view PASSWORD_TOO_SHORT = "Le mot de passe doit compter au moins 10 caractères.";
inline constexpr std::string_view PASSWORD_TOO_COMMON =
    "Ce mot de passe fait partie des plus courants : choisissez-en un autre.";
inline constexpr std::string_view PASSWORD_MISSING = "Le mot de passe est requis.";
inline constexpr std::string_view WRONG_PASSWORD = "Mot de passe incorrect.";
inline constexpr std::string_view ALREADY_ENABLED = "Le contrôle d'accès est déjà activé.";
inline constexpr std::string_view NOT_ENABLED = "Le contrôle d'accès n'est pas activé.";
// Adjacent literals are joined as they stand: the space that ends the first one keeps "service"
// apart from the bracket.
inline constexpr std::string_view LOCKED_OUT =
    "Trop d'essais manqués : l'accès est verrouillé. Sur l'ordinateur du studio, redémarrez le service "
    "(ou ouvrez l'administration et levez le verrouillage).";
// The placeholder takes a number of seconds: 30 reads "réessayez dans 30 s."
inline constexpr std::string_view SLOW_DOWN = "Trop d'essais manqués : réessayez dans {} s.";
inline constexpr std::string_view BAD_CODE = "Code d'association inconnu, déjà utilisé ou expiré.";
inline constexpr std::string_view BAD_PAIRING_ROLE = "Rôle d'appareil inconnu : « coach » ou « screen ».";
inline constexpr std::string_view DEVICE_NOT_FOUND = "Appareil introuvable.";
inline constexpr std::string_view DEVICE_REVOKED = "Appareil révoqué.";
inline constexpr std::string_view UNLOCKED = "Verrouillage levé.";
inline constexpr std::string_view DEFAULT_PHONE_NAME = "Téléphone";
inline constexpr std::string_view DEFAULT_SCREEN_NAME = "Écran";

// Technical log
inline constexpr std::string_view LOG_ENABLED = "Contrôle d'accès activé depuis {}";
inline constexpr std::string_view LOG_DISABLED = "Contrôle d'accès désactivé depuis {}";
inline constexpr std::string_view LOG_LOGIN_FAILED = "Connexion refusée depuis {} (mot de passe incorrect)";
inline constexpr std::string_view LOG_PAIRING_FAILED = "Association refusée depuis {} (code incorrect)";
inline constexpr std::string_view LOG_HELD_BACK = "Essai retenu depuis {} ({})";
// Takes the exception text of the gate's posted write.
inline constexpr std::string_view LOG_STAMP_FAILED = "Dernière utilisation non enregistrée : {}";
// The first placeholder takes "activé" or "désactivé", then come the two counts: 3 sessions and 2
// devices read "Contrôle d'accès activé (3 session(s), 2 appareil(s) associé(s))".
inline constexpr std::string_view LOG_LOADED = "Contrôle d'accès {} ({} session(s), {} appareil(s) associé(s))";

}  // namespace zorvel::access::messages
