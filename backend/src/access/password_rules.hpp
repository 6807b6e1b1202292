#pragma once
//! What a new administration password must be: long enough, and none of the passwords that
//! guessing tries first.

#include <optional>
#include <string>
#include <string_view>

namespace zorvel::access {

inline constexpr std::size_t MIN_PASSWORD_CHARACTERS = 10;

/// The reason a password is refused, for people; nothing when it is acceptable.
std::optional<std::string> password_refusal(std::string_view password);

}  // namespace zorvel::access
