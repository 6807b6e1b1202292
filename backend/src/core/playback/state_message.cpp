/*
 * Builds the state_change message; ordered_json keeps its members in the order they are added
 * here.
 */
#include "core/playback/state_message.hpp"

namespace zorvel::core {

using nlohmann::ordered_json;

ordered_json state_message(std::string_view cause, std::string_view channel, const ordered_json& data,
                           const ClientTs& client_ts, std::optional<bool> play_intro) {
    ordered_json message = ordered_json::object();
    message["event"] = "state_change";
    message["cause"] = cause;
    message["channel"] = channel;
    message["data"] = data;
    if (client_ts && !client_ts->is_null()) message["client_ts"] = *client_ts;
    // Tests presence, not the value: false is sent, and only an absent play_intro is left out.
    if (play_intro) message["play_intro"] = *play_intro;
    return message;
}

}  // namespace zorvel::core
