#pragma once
//! Reading the parameters of a radio command: truth values, numbers with defaults, ids.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::radio {

/// The member `name` of `params`, or nullptr when it is absent (params that are not an object hold nothing).
const nlohmann::ordered_json* find_param(const nlohmann::ordered_json& params, std::string_view name);

/// Absent, null, false, 0, the empty text and an empty list or object are false; everything else is true.
bool truth_value(const nlohmann::ordered_json* value);

/// The member as an integer (a fractional number is truncated towards zero, a text must hold an integer), or
/// `fallback` when it is absent. Throws std::invalid_argument naming the member for null or any other value.
std::int64_t int_param(const nlohmann::ordered_json& params, std::string_view name, std::int64_t fallback);

/// The member as a finite number (a text must hold one), or `fallback` when it is absent. Throws
/// std::invalid_argument naming the member for null or any other value.
double number_param(const nlohmann::ordered_json& params, std::string_view name, double fallback);

/// A record id: an integral number; anything else (absent included) names no record.
std::optional<std::int64_t> id_value(const nlohmann::ordered_json* value);

/// How a received value appears in a log message: a text as it is, anything else as JSON, absent as null.
std::string display_value(const nlohmann::ordered_json* value);

}  // namespace zorvel::radio
