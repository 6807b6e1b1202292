#pragma once
//! The one text table of an enumeration whose values travel as names in the playback messages.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace zorvel::core {

/// Each value of `Enum` with the name clients read and send. The states keep the value; only the JSON
/// writers and the readers of client input look a name up, so a value can never be misspelt in between.
template <typename Enum, std::size_t N>
struct NameTable {
    std::array<std::pair<Enum, std::string_view>, N> entries;

    constexpr std::string_view name(Enum value) const {
        for (const auto& [entry, text] : entries)
            if (entry == value) return text;
        return {};
    }

    /// The value of exactly this name; nothing for any other text.
    constexpr std::optional<Enum> find(std::string_view text) const {
        for (const auto& [entry, name] : entries)
            if (name == text) return entry;
        return std::nullopt;
    }
};

}  // namespace zorvel::core
