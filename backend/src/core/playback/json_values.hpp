#pragma once
//! Small conversions between optional values and JSON members of the playback states.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace zorvel::core {

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

/// The member as an integer, or nothing when it is null or absent.
inline std::optional<std::int64_t> optional_int(const nlohmann::ordered_json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<std::int64_t>();
}

/// True for a member holding a non-zero id ("no background" is written null or 0).
inline bool has_id(const nlohmann::ordered_json& value) { return value.is_number() && value.get<double>() != 0; }

}  // namespace zorvel::core
