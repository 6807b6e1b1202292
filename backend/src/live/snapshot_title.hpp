#pragma once
//! What a stop ended, read from a channel's snapshot: for the callers that are handed the state as
//! the JSON it is sent as (the admin's stop of a channel).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zorvel::live {

/// loaded_title of the state this snapshot was written from.
std::optional<std::optional<std::string>> loaded_title(const nlohmann::ordered_json& snapshot);

}  // namespace zorvel::live
