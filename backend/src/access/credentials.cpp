/*
 * Reads cookies from a request header, recognises loopback addresses and writes the cookie to send
 * back, all as text functions that keep no state.
 */
#include "access/credentials.hpp"

#include <fmt/format.h>

namespace zorvel::access {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto end = header.find_first_of(";,");
        const auto pair = trim(header.substr(0, end));
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        if (trim(pair.substr(0, equals)) != name) continue;
        auto value = trim(pair.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // An empty value, such as a cleared cookie has, is passed over, so a later pair of the
        // same name can still answer: "a=; a=2" gives 2.
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

bool is_loopback_address(std::string_view address) {
    // The mapped form of an IPv4 address loses its seven-character prefix here and is then matched
    // like a plain one.
    if (address.starts_with("::ffff:")) address.remove_prefix(7);
    return address == "::1" || address.starts_with("127.");
}

std::string set_cookie(std::string_view name, std::string_view value, long max_age_seconds) {
    return fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Strict", name, value, max_age_seconds);
}

}  // namespace zorvel::access
