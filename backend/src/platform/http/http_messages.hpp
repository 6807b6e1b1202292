/*
 * Holds the client-facing texts of the server's own answers in one place. Fixed texts are
 * constexpr string views over literals, which cost no allocation and never dangle; texts that
 * carry a reason, host or origin are built by functions that return a new string.
 */
#pragma once
//! The texts the HTTP server puts in the `detail` of its own answers, written once.

#include <string>
#include <string_view>

namespace zorvel::http::messages {

// Request heads.
inline constexpr std::string_view TARGET_TOO_LONG = "URI de requête trop longue";
inline constexpr std::string_view HEADERS_TOO_LARGE = "En-têtes de requête trop volumineux";
inline constexpr std::string_view TOO_MANY_HEADERS = "En-têtes de requête trop nombreux";
// Sent with status 408 when a head was begun but not finished in time.
inline constexpr std::string_view REQUEST_TIMEOUT = "Délai de requête dépassé";

// Routing.
inline constexpr std::string_view NOT_FOUND = "Not Found";
inline constexpr std::string_view METHOD_NOT_ALLOWED = "Method Not Allowed";
// Stands in for the text of an unexpected exception, which is only logged.
inline constexpr std::string_view INTERNAL_ERROR = "Internal Server Error";

// Bodies.
inline constexpr std::string_view UNEXPECTED_BODY = "Corps de requête inattendu";
inline constexpr std::string_view BODY_TOO_LARGE = "Corps de requête trop volumineux";
inline constexpr std::string_view SERVER_BUSY = "Serveur occupé : trop de requêtes en cours, réessayez";

// Uploads.
inline std::string invalid_multipart(std::string_view reason) { return "Corps multipart invalide : " + std::string(reason); }
// Gives "Corps multipart invalide : Content-Type multipart/form-data attendu".
inline std::string multipart_without_boundary() { return invalid_multipart("Content-Type multipart/form-data attendu"); }
inline constexpr std::string_view NO_SPACE_FOR_UPLOAD = "Espace disque insuffisant pour recevoir le fichier";
// The error text is shown to the client as passed in.
inline std::string upload_not_written(std::string_view error) {
    return "Réception du fichier impossible : " + std::string(error);
}

// The Host and Origin policy.
inline std::string host_not_allowed(std::string_view host) { return "Nom d'hôte non autorisé : " + std::string(host); }
inline std::string origin_not_allowed(std::string_view origin) { return "Origine non autorisée : " + std::string(origin); }

// File bodies.
inline constexpr std::string_view FILE_MISSING_ON_DISK = "Fichier manquant sur le disque";

}  // namespace zorvel::http::messages
