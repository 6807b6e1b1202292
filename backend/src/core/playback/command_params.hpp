#pragma once
//! The parameters of a playback WebSocket command, read the way the pages send them: numbers may
//! come as numbers or as numeric text; a value that cannot be converted is an error of the message,
//! which ends the connection. Cinema and radio commands read their numbers under slightly different
//! rules, named in `ParamRules`.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvel::core {

/// A parameter that cannot be converted.
class ParamError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct ParamRules {
    /// true and false count as 1 and 0 (the cinema commands); otherwise a truth value is no number.
    bool booleans_are_numbers;
    /// NaN and infinities are refused when read (the radio commands); otherwise they reach the
    /// operation, which refuses them itself and keeps the connection.
    bool finite_numbers_only;
};

inline constexpr ParamRules CINEMA_PARAM_RULES{.booleans_are_numbers = true, .finite_numbers_only = false};
inline constexpr ParamRules RADIO_PARAM_RULES{.booleans_are_numbers = false, .finite_numbers_only = true};

/// A view of a command's `params` (anything that is not an object holds no member).
class CommandParams {
public:
    CommandParams(const nlohmann::ordered_json& params, ParamRules rules) : params_(params), rules_(rules) {}

    /// The member, or nullptr when it is absent.
    const nlohmann::ordered_json* find(std::string_view name) const;
    /// The member, or null when it is absent.
    const nlohmann::ordered_json& member_or_null(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    /// The member converted, or `fallback` when it is absent; null or anything unconvertible throws.
    double number(std::string_view name, double fallback) const;
    /// An integer member: fractions are cut towards zero, a text must hold an integer.
    std::int64_t integer(std::string_view name, std::int64_t fallback) const;
    /// The member converted when present and not null.
    std::optional<double> optional_number(std::string_view name) const;
    std::optional<std::int64_t> optional_integer(std::string_view name) const;
    /// A text member, or nullopt when it is absent or not text.
    std::optional<std::string> text(std::string_view name) const;
    /// See truth_value.
    bool truth(std::string_view name) const;

    double to_number(const nlohmann::ordered_json& value, std::string_view name) const;
    std::int64_t to_integer(const nlohmann::ordered_json& value, std::string_view name) const;

private:
    const nlohmann::ordered_json& params_;
    ParamRules rules_;
};

/// Absent, null, false, 0, the empty text and an empty list or object are false; all else is true.
bool truth_value(const nlohmann::ordered_json* value);

/// A record id: an integral number; anything else (absent included) names no record.
std::optional<std::int64_t> id_value(const nlohmann::ordered_json* value);

/// How a received value appears in a log line: a text as it is, anything else as JSON, absent as null.
std::string display_value(const nlohmann::ordered_json* value);

}  // namespace zorvel::core
