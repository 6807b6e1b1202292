#pragma once
//! Small conversions between optional values and JSON members of the playback states.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvel::core {

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

/// An entry as its writer writes it, or null. The writer is found next to the entry's type.
template <typename Entry>
nlohmann::ordered_json entry_or_null(const std::optional<Entry>& entry) {
    return entry ? to_json(*entry) : nlohmann::ordered_json(nullptr);
}

/// A list of entries, or null when the state holds none (an empty list is a list).
template <typename Entry>
nlohmann::ordered_json entries_or_null(const std::optional<std::vector<Entry>>& entries) {
    if (!entries) return nullptr;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& entry : *entries) list.push_back(to_json(entry));
    return list;
}

}  // namespace zorvel::core
