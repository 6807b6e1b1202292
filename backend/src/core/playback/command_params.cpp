/*
 * Looks up the members of a command's params and converts them under the given ParamRules. The
 * number and integer readers use their fallback only for an absent member, so an explicit null
 * reaches the conversion and throws, while the optional readers treat null like absence. Failed
 * conversions end in refuse, which throws ParamError. The free functions at the end work on a bare
 * value and report an unsuitable one through their result instead.
 */
#include "core/playback/command_params.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace zorvel::core {

using nlohmann::ordered_json;

namespace {

// Never returns, so the converters can go on after a call to it as if the value had passed.
[[noreturn]] void refuse(std::string_view name, const ordered_json& value) {
    throw ParamError(fmt::format("Paramètre {} invalide : {}", name, display_value(&value)));
}

/// The whole of `text`, blanks around it aside, read as a T; nothing when anything else is there.
template <typename T>
std::optional<T> parse_text(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Empty or blank text holds no number.
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+') ++begin;  // from_chars refuses an explicit plus sign
    T parsed{};
    const auto [stop, error] = std::from_chars(begin, end, parsed);
    // Parsing must reach the end: "12abc" stops after 12, and "1.5" read as an integer stops at
    // the point, so both give nothing. A number too large for T sets the error.
    if (error != std::errc() || stop != end) return std::nullopt;
    return parsed;
}

// 2^63 itself has no int64 value; every double below it does.
constexpr double INT64_BOUND = 9223372036854775808.0;

}  // namespace

const ordered_json* CommandParams::find(std::string_view name) const {
    if (!params_.is_object()) return nullptr;
    const auto it = params_.find(name);
    return it == params_.end() ? nullptr : &*it;
}

const ordered_json& CommandParams::member_or_null(std::string_view name) const {
    // Static because a reference to it is returned and must outlive the call.
    static const ordered_json null_value;
    const auto* value = find(name);
    return value ? *value : null_value;
}

double CommandParams::to_number(const ordered_json& value, std::string_view name) const {
    std::optional<double> number;
    if (value.is_boolean() && rules_.booleans_are_numbers) number = value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) number = value.get<double>();
    if (value.is_string()) number = parse_text<double>(value.get_ref<const std::string&>());
    // from_chars reads "inf" and "nan" as doubles, so a text can bring in a non-finite number
    // although JSON has no literal for one. A boolean under rules that do not count it leaves
    // number empty and is refused here.
    if (!number || (rules_.finite_numbers_only && !std::isfinite(*number))) refuse(name, value);
    return *number;
}

std::int64_t CommandParams::to_integer(const ordered_json& value, std::string_view name) const {
    if (value.is_boolean() && rules_.booleans_are_numbers) return value.get<bool>() ? 1 : 0;
    // Tested before is_number_integer, which is also true for unsigned values: 2^63 and above
    // would otherwise wrap to a negative integer.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            refuse(name, value);
        return value.get<std::int64_t>();
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) {
        // A text is not truncated: "3.7" is refused, while the JSON number 3.7 gives 3.
        if (const auto parsed = parse_text<std::int64_t>(value.get_ref<const std::string&>())) return *parsed;
        refuse(name, value);
    }
    if (!value.is_number_float()) refuse(name, value);
    const double truncated = std::trunc(value.get<double>());
    // The lower bound is itself an int64 value and is allowed; the upper one is not. The cast
    // below is undefined outside this range, so the check has to come first.
    if (!std::isfinite(truncated) || truncated < -INT64_BOUND || truncated >= INT64_BOUND) refuse(name, value);
    return static_cast<std::int64_t>(truncated);
}

double CommandParams::number(std::string_view name, double fallback) const {
    const auto* value = find(name);
    // The fallback is returned as it is, without passing through the rules.
    return value ? to_number(*value, name) : fallback;
}

std::int64_t CommandParams::integer(std::string_view name, std::int64_t fallback) const {
    const auto* value = find(name);
    return value ? to_integer(*value, name) : fallback;
}

std::optional<double> CommandParams::optional_number(std::string_view name) const {
    const auto& value = member_or_null(name);
    if (value.is_null()) return std::nullopt;
    return to_number(value, name);
}

std::optional<std::int64_t> CommandParams::optional_integer(std::string_view name) const {
    const auto& value = member_or_null(name);
    if (value.is_null()) return std::nullopt;
    return to_integer(value, name);
}

std::optional<std::string> CommandParams::text(std::string_view name) const {
    const auto& value = member_or_null(name);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

bool CommandParams::truth(std::string_view name) const { return truth_value(find(name)); }

// Only emptiness counts for a text, so "0" and "false" are true, while the number 0 is false.
bool truth_value(const ordered_json* value) {
    if (value == nullptr || value->is_null()) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    // json::empty() is false for every text, the empty one included.
    if (value->is_string()) return !value->get_ref<const std::string&>().empty();
    if (value->is_array() || value->is_object()) return !value->empty();
    // Reached only by kinds with no case above, such as a binary value.
    return true;
}

// Stricter than to_integer: nothing is truncated or read from text. 12 and 12.0 give 12, while
// 12.5, "12" and true give nothing. The sign is not checked, so a negative integer is returned
// too.
std::optional<std::int64_t> id_value(const ordered_json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return value->get<std::int64_t>();
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Beyond 2^53 a double no longer names one integer.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::string display_value(const ordered_json* value) {
    if (value == nullptr) return "null";
    // Text appears without quotes, so "5" and 5 look the same in the message.
    if (value->is_string()) return value->get<std::string>();
    return value->dump();
}

}  // namespace zorvel::core
