/*
 * Builds the French texts that ArchiveError carries: the checks and the extraction of ZipArchive
 * pick the builder that fits the failure and pass the figures they measured. Sizes go through
 * readable_size, except in no_space. Entry names are passed as format arguments, so braces in a
 * stored name are printed as they stand and not read as fields.
 */
#pragma once
//! User-visible texts of the archive reader, in one place.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace zorvel::archive::messages {

/// A size as people read it: "512 octets", "3,5 Mo", "16 Go" (multiples of 1024).
inline std::string readable_size(std::uint64_t bytes) {
    const char* units[] = {"octets", "Ko", "Mo", "Go", "To"};
    if (bytes < 1024) return fmt::format("{} octets", bytes);
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The bound on unit keeps the index inside the array, so 2048 To stays "2048 To". For 3670016
    // bytes, value goes to 3584, then 3.5, and unit ends at 2, "Mo".
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    std::string text = fmt::format("{:.1f}", value);
    // Must run before the comma replacement, as it looks for a point. Rounding follows the choice
    // of unit, so 1048575 bytes read "1024 Ko".
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    for (char& c : text) {
        if (c == '.') c = ',';
    }
    return text + " " + units[unit];
}

inline const std::string invalid = "L'archive ZIP est invalide ou corrompue.";

inline std::string too_many_entries(std::uint64_t count, std::uint64_t limit) {
    return fmt::format("L'archive ZIP contient trop d'entrées ({}, maximum {}).", count, limit);
}

// check_limits throws as soon as its running total passes the limit, so bytes can be less than the
// whole archive declares.
inline std::string too_large(std::uint64_t bytes, std::uint64_t limit) {
    return fmt::format("L'archive ZIP est trop volumineuse une fois décompressée ({}, maximum {}).",
                       readable_size(bytes), readable_size(limit));
}

inline std::string entry_too_large(const std::string& entry, std::uint64_t bytes, std::uint64_t limit) {
    return fmt::format("L'entrée « {} » de l'archive ZIP est trop volumineuse ({}, maximum {}).", entry,
                       readable_size(bytes), readable_size(limit));
}

// ratio is a whole number, rounded down, with a compressed size of 0 counted as 1: 300 MiB from 1
// MiB gives 300, above the default limit of 200.
inline std::string suspicious_ratio(const std::string& entry, std::uint64_t ratio) {
    return fmt::format("L'archive ZIP est suspecte : l'entrée « {} » se décompresse {} fois plus que sa taille "
                       "compressée.",
                       entry, ratio);
}

inline std::string suspicious_total_ratio(std::uint64_t ratio, std::uint64_t limit) {
    return fmt::format("L'archive ZIP est suspecte : ses entrées se décompressent {} fois plus que leur taille "
                       "compressée (maximum {}).",
                       ratio, limit);
}

inline std::string larger_than_declared(const std::string& entry) {
    return fmt::format("L'archive ZIP est suspecte : l'entrée « {} » dépasse la taille annoncée.", entry);
}

inline std::string duplicate_name(const std::string& entry) {
    return fmt::format("L'archive ZIP contient plusieurs entrées du même nom : « {} ».", entry);
}

inline std::string unreadable_entry(const std::string& entry, const std::string& error) {
    return fmt::format("L'archive ZIP est invalide ou corrompue (entrée « {} » : {}).", entry, error);
}

inline std::string inconsistent_entry(const std::string& entry) {
    return unreadable_entry(entry, "son en-tête local contredit le répertoire central");
}

// Exact byte counts keep apart two close amounts that readable_size could round to the same text.
inline std::string no_space(std::uint64_t needed, std::uint64_t available) {
    return fmt::format("Espace disque insuffisant pour extraire l'archive ZIP ({} octets nécessaires, {} disponibles).",
                       needed, available);
}

inline std::string write_failed(const std::string& entry, const std::string& error) {
    return fmt::format("Impossible d'extraire l'entrée « {} » de l'archive ZIP : {}", entry, error);
}

}  // namespace zorvel::archive::messages
