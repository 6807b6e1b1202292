#pragma once
//! Reading date and time texts field by field from the front of a view.

#include <cctype>
#include <charconv>
#include <cstddef>
#include <string_view>

namespace zorvel::db {

/// Reads exactly `digits` decimal digits into `out` and moves past them; false (view unchanged)
/// when the view does not start with that many digits.
inline bool read_digits(std::string_view& s, std::size_t digits, int& out) {
    if (s.size() < digits) return false;
    for (std::size_t i = 0; i < digits; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    std::from_chars(s.data(), s.data() + digits, out);
    s.remove_prefix(digits);
    return true;
}

/// Reads the digits of a decimal fraction of a second (after its "."): the first six count, more are
/// ignored, fewer are padded. False when no digit follows.
inline bool read_micros(std::string_view& s, long& micros) {
    micros = 0;
    int digits = 0;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
        if (digits < 6) micros = micros * 10 + (s.front() - '0');
        ++digits;
        s.remove_prefix(1);
    }
    for (int i = digits; i < 6; ++i) micros *= 10;
    return digits > 0;
}

/// Moves past `c` when the view starts with it.
inline bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

}  // namespace zorvel::db
