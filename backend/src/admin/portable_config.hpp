#pragma once
//! The configuration file a restore writes: the archive's settings, but this machine's own
//! database, directories and trust (allowed hosts and origins, update keys, secrets).

#include <optional>
#include <string>
#include <string_view>
#include <filesystem>

namespace zorvel::admin {

/// Whether a configuration key belongs to the machine rather than to the studio's settings:
/// database_url, every directory, the names and origins the service answers, the keys an update's
/// signature is checked against, and any secret (a name ending in _secret, _token, _password, _key).
bool is_machine_key(std::string_view key);

/// `archived` (TOML text) with every machine key removed, wherever it stands, and the machine
/// keys of the current configuration file (if any) put back at the top level. Throws
/// std::runtime_error when `archived` is not valid TOML; an unreadable current file counts as none.
std::string portable_config(std::string_view archived, const std::optional<std::filesystem::path>& current);

}  // namespace zorvel::admin
