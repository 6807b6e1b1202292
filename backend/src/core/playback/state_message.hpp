#pragma once
//! The "state_change" message every playback state (cinema channels, radio) announces itself with.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zorvel::core {

/// The client's own time stamp of a command, echoed unchanged; absent (or null) means none.
using ClientTs = std::optional<nlohmann::ordered_json>;

/// {event, cause, channel, data, [client_ts], [play_intro]}; `data` is copied.
nlohmann::ordered_json state_message(std::string_view cause, std::string_view channel,
                                     const nlohmann::ordered_json& data, const ClientTs& client_ts,
                                     std::optional<bool> play_intro = std::nullopt);

}  // namespace zorvel::core
