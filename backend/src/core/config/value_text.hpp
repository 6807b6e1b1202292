#pragma once
//! The textual forms accepted for whole numbers and booleans in the file, the environment and the
//! settings table.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvel::config {

/// A whole decimal number with an optional sign, surrounding blanks allowed: " 80", "-5", "+3".
std::optional<std::int64_t> parse_whole_number(std::string_view text);

/// true/false, 1/0, yes/no, on/off in any letter case, surrounding blanks allowed.
std::optional<bool> parse_bool(std::string_view text);

}  // namespace zorvel::config
