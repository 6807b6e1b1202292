#pragma once
//! Reads config.toml into a flat map of setting names to values.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace zorvel::config {

/// A value as the file holds it; monostate stands for arrays, dates and nested tables, which no
/// setting accepts.
using FileValue = std::variant<std::monostate, std::string, std::int64_t, double, bool>;
using FlatConfig = std::map<std::string, FileValue>;

/// Parses the file and flattens it one level: the keys of a top-level table become setting names
/// (section names mean nothing, and the key written later in the file wins); a top-level key with
/// a plain value is taken as it is. On a read or parse error, prints
/// "Erreur lors du chargement de la configuration TOML: {e}" on standard output and returns an
/// empty map.
FlatConfig read_config_file(const std::filesystem::path& path);

/// The same without the message on an error: for a second reader of the file at start, since the
/// settings' reading has already told the person at the machine what is wrong with it.
FlatConfig read_config_file_quietly(const std::filesystem::path& path);

}  // namespace zorvel::config
