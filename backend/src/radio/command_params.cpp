/*
 * Converts loosely typed JSON members into truth values, integers, doubles and ids. The two
 * readers with a fallback use it for an absent member alone and throw through refuse on an
 * unusable one, while truth_value and id_value answer false or nothing instead. The pointer from
 * find_param leads into the caller's JSON and is valid only as long as that is.
 */
#include "radio/command_params.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zorvel::radio {

using nlohmann::ordered_json;

const ordered_json* find_param(const ordered_json& params, std::string_view name) {
    if (!params.is_object()) return nullptr;
    const auto it = params.find(name);
    return it == params.end() ? nullptr : &*it;
}

bool truth_value(const ordered_json* value) {
    if (value == nullptr || value->is_null()) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    // Only emptiness counts for a text, so "0" and "false" are both true.
    if (value->is_string()) return !value->get_ref<const std::string&>().empty();
    if (value->is_array() || value->is_object()) return !value->empty();
    return true;
}

namespace {

[[noreturn]] void refuse(std::string_view name, const ordered_json& value) {
    throw std::invalid_argument(fmt::format("Paramètre {} invalide : {}", name, display_value(&value)));
}

/// The whole of `text`, spaces around it aside, read as a T; nothing when anything else is there.
template <typename T>
std::optional<T> parse_text(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+') ++begin;  // from_chars refuses an explicit plus sign
    T parsed{};
    const auto [stop, error] = std::from_chars(begin, end, parsed);
    // Both tests are needed: an out-of-range number sets the error, while "12abc", or "3.7" read
    // as an integer, merely stops before the end.
    if (error != std::errc() || stop != end) return std::nullopt;
    return parsed;
}

double finite_number(std::string_view name, const ordered_json& value) {
    std::optional<double> number;
    if (value.is_number()) number = value.get<double>();
    if (value.is_string()) number = parse_text<double>(value.get_ref<const std::string&>());
    // Null, booleans, lists and objects leave the number unset. The finite test is for texts such
    // as "inf" and "nan", which from_chars accepts for a double.
    if (!number || !std::isfinite(*number)) refuse(name, value);
    return *number;
}

}  // namespace

std::int64_t int_param(const ordered_json& params, std::string_view name, std::int64_t fallback) {
    const auto* value = find_param(params, name);
    if (value == nullptr) return fallback;
    if (value->is_number_integer()) {
        // The library counts unsigned values as integers too, and one above the int64 maximum
        // would turn negative in the conversion below.
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            refuse(name, *value);
        }
        return value->get<std::int64_t>();
    }
    // Texts skip the double route, so large integers keep all their digits. It also means that the
    // text "3.7" is refused although the number 3.7 gives 3.
    if (value->is_string()) {
        if (const auto parsed = parse_text<std::int64_t>(value->get_ref<const std::string&>())) return *parsed;
        refuse(name, *value);
    }
    // Of what is left here, only a fractional number gets past finite_number; -2.9 becomes -2.
    const double truncated = std::trunc(finite_number(name, *value));
    // 2^63 itself has no int64 value; every double below it does.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) refuse(name, *value);
    return static_cast<std::int64_t>(truncated);
}

double number_param(const ordered_json& params, std::string_view name, double fallback) {
    const auto* value = find_param(params, name);
    if (value == nullptr) return fallback;
    return finite_number(name, *value);
}

std::optional<std::int64_t> id_value(const ordered_json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Below this bound a double holds each integer exactly, so rounding cannot turn one id
        // into another. 7.0 names record 7, while 7.5 names none.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

std::string display_value(const ordered_json* value) {
    if (value == nullptr) return "null";
    if (value->is_string()) return value->get<std::string>();
    return value->dump();
}

}  // namespace zorvel::radio
