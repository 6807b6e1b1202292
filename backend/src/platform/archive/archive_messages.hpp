#pragma once
//! User-visible texts of the archive reader, in one place.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace zorvel::archive::messages {

inline const std::string invalid = "L'archive ZIP est invalide ou corrompue.";

inline std::string too_many_entries(std::uint64_t count, std::uint64_t limit) {
    return fmt::format("L'archive ZIP contient trop d'entrées ({}, maximum {}).", count, limit);
}

inline std::string too_large(std::uint64_t bytes, std::uint64_t limit) {
    return fmt::format("L'archive ZIP est trop volumineuse une fois décompressée ({} octets, maximum {} octets).",
                       bytes, limit);
}

inline std::string suspicious_ratio(const std::string& entry, std::uint64_t ratio) {
    return fmt::format("L'archive ZIP est suspecte : l'entrée « {} » se décompresse {} fois plus que sa taille "
                       "compressée.",
                       entry, ratio);
}

inline std::string larger_than_declared(const std::string& entry) {
    return fmt::format("L'archive ZIP est suspecte : l'entrée « {} » dépasse la taille annoncée.", entry);
}

inline std::string unreadable_entry(const std::string& entry, const std::string& error) {
    return fmt::format("L'archive ZIP est invalide ou corrompue (entrée « {} » : {}).", entry, error);
}

inline std::string no_space(std::uint64_t needed, std::uint64_t available) {
    return fmt::format("Espace disque insuffisant pour extraire l'archive ZIP ({} octets nécessaires, {} disponibles).",
                       needed, available);
}

inline std::string write_failed(const std::string& entry, const std::string& error) {
    return fmt::format("Impossible d'extraire l'entrée « {} » de l'archive ZIP : {}", entry, error);
}

}  // namespace zorvel::archive::messages
