#pragma once
//! Reading the parameters of a WebSocket command the way the pages send them: numbers may come
//! as numbers or numeric text; anything else that cannot be converted is an error of the message.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorvel::live {

/// A parameter that cannot be converted; the endpoint ends the connection on it.
class ParamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The member, or `fallback` when absent. Present but null or non-numeric throws ParamError.
double number_param(const nlohmann::ordered_json& params, std::string_view name, double fallback);
std::int64_t integer_param(const nlohmann::ordered_json& params, std::string_view name, std::int64_t fallback);
/// Converts one value (numbers, booleans, numeric text); throws ParamError otherwise.
double to_number(const nlohmann::ordered_json& value, std::string_view name);
std::int64_t to_integer(const nlohmann::ordered_json& value, std::string_view name);

/// Absent, null, false, 0, "" and empty lists or objects are false; everything else is true.
bool truth_value(const nlohmann::ordered_json& value);

/// A text member, or nullopt when absent, null or not text.
std::optional<std::string> text_param(const nlohmann::ordered_json& params, std::string_view name);

/// The member or null.
const nlohmann::ordered_json& member_or_null(const nlohmann::ordered_json& params, std::string_view name);

}  // namespace zorvel::live
