#pragma once
//! JSON received from clients (request bodies, WebSocket messages), parsed with a bound on nesting.
//!
//! Copying, printing and comparing a JSON value recurse once per level, so a document of a few
//! thousand nested brackets, cheap to send, would exhaust the stack long after the parse itself
//! succeeded. Nothing this service accepts nests deeper than a handful of levels.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::http {

inline constexpr std::size_t max_json_depth = 64;

struct ClientJson {
    std::optional<nlohmann::ordered_json> value;  // none when refused
    std::string error;                            // why it was refused, in English like the 422 details
};

/// Parses `text`; refuses text that is not JSON or nests arrays and objects deeper than `max_depth`.
ClientJson parse_client_json(std::string_view text, std::size_t max_depth = max_json_depth);

}  // namespace zorvel::http
