#pragma once
//! The key/value store of values changed from the administration pages.

#include "core/db/session.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zorvel::db {

std::optional<std::string> read_setting(Session& session, std::string_view key);

/// Inserts or replaces the row of `key` (one row per key); the caller commits.
void write_setting(Session& session, std::string_view key, std::string_view value);

}  // namespace zorvel::db
