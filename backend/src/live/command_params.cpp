/*
 * Turns loosely typed JSON members into numbers, integers, truth values and text. The readers with
 * a fallback use it only when the member is absent, and otherwise pass the value to the
 * converters, which return a result or throw a ParamError that names the parameter and quotes the
 * value.
 */
#include "live/command_params.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

namespace zorvel::live {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

[[noreturn]] void cannot_convert(const nlohmann::ordered_json& value, std::string_view name) {
    throw ParamError("paramètre " + std::string(name) + " invalide : " + value.dump());
}

}  // namespace

const nlohmann::ordered_json& member_or_null(const nlohmann::ordered_json& params, std::string_view name) {
    // The function returns a reference, so the null it hands out needs static storage. Any other
    // result points into params and must not outlive it.
    static const nlohmann::ordered_json null_value;
    if (!params.is_object()) return null_value;
    auto it = params.find(name);
    return it == params.end() ? null_value : *it;
}

double to_number(const nlohmann::ordered_json& value, std::string_view name) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        auto text = trimmed(value.get_ref<const std::string&>());
        // from_chars takes a leading minus but no plus, so one plus is removed by hand: " +2.5 "
        // is trimmed to "+2.5" and read as 2.5.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        double parsed = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The end check refuses partial matches: "12abc" parses as 12 but stops at the a, and so
        // ends in cannot_convert.
        if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size()) return parsed;
    }
    cannot_convert(value, name);
}

std::int64_t to_integer(const nlohmann::ordered_json& value, std::string_view name) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound stays below 2^63, about 9.223e18, so the cast cannot overflow. The fraction is
        // dropped toward zero, -2.7 giving -2, while NaN and infinities fall through to the error.
        if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value.is_string()) {
        auto text = trimmed(value.get_ref<const std::string&>());
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        std::int64_t parsed = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // Text must be a whole integer: "3.0" stops at the point and is refused, although the JSON
        // number 3.0 gives 3. Text beyond 64 bits sets ec and is refused too.
        if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size()) return parsed;
    }
    cannot_convert(value, name);
}

double number_param(const nlohmann::ordered_json& params, std::string_view name, double fallback) {
    if (!params.is_object() || !params.contains(name)) return fallback;
    return to_number(params.at(std::string(name)), name);
}

std::int64_t integer_param(const nlohmann::ordered_json& params, std::string_view name, std::int64_t fallback) {
    if (!params.is_object() || !params.contains(name)) return fallback;
    return to_integer(params.at(std::string(name)), name);
}

bool truth_value(const nlohmann::ordered_json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return true;
}

std::optional<std::string> text_param(const nlohmann::ordered_json& params, std::string_view name) {
    const auto& v = member_or_null(params, name);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

}  // namespace zorvel::live
