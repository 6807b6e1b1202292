/*
 * Turns configuration text into integers and booleans, giving nullopt for anything malformed or
 * out of range, so that callers can tell a bad value from zero or false.
 */
#include "core/config/value_text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace zorvel::config {

namespace {
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    auto s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Checking the digits first rejects "", "-", "+-5" and "12a", so from_chars below either
    // consumes the whole text or reports overflow.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    (void)end;
    if (ec != std::errc{}) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(INT64_MAX);
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
    // sign. It is returned as INT64_MIN directly, because that magnitude does not fit in int64_t
    // before negation.
    if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
    if (negative) return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// " Yes " becomes "yes" and gives true; "2" gives nullopt, since only the listed words count.
std::optional<bool> parse_bool(std::string_view text) {
    std::string s(trimmed(text));
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "true" || s == "1" || s == "yes" || s == "on") return true;
    if (s == "false" || s == "0" || s == "no" || s == "off") return false;
    return std::nullopt;
}

}  // namespace zorvel::config
