#pragma once
//! What a request shows of its sender: the cookies the service gave it, and where it comes from.

#include <optional>
#include <string>
#include <string_view>

namespace zorvel::access {

inline constexpr std::string_view SESSION_COOKIE = "zorvel_session";
inline constexpr std::string_view DEVICE_COOKIE = "zorvel_device";

/// The value of one cookie in a Cookie header ("a=1; b=2"; several headers arrive joined by ", ").
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);

/// True for an address of the machine itself: 127.0.0.0/8, ::1, and IPv4 loopback mapped into IPv6.
bool is_loopback_address(std::string_view address);

/// A Set-Cookie value: HttpOnly, SameSite=Strict, for the whole site; an empty value with no age
/// clears the cookie.
std::string set_cookie(std::string_view name, std::string_view value, long max_age_seconds);

}  // namespace zorvel::access
