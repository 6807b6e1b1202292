#pragma once
//! The key/value store of values changed from the administration pages.

#include "core/db/session.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvel::db {

std::optional<std::string> read_setting(Session& session, std::string_view key);

/// Inserts or replaces the row of `key` (one row per key); the caller commits.
void write_setting(Session& session, std::string_view key, std::string_view value);

/// Changes the value of `key` only when it has a row; the caller commits.
void update_setting(Session& session, std::string_view key, std::string_view value);

/// Every key and its value, in no particular order.
std::vector<std::pair<std::string, std::string>> read_all_settings(Session& session);

}  // namespace zorvel::db
