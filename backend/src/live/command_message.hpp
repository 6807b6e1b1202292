#pragma once
//! The envelope of a playback WebSocket message: `{"command": ..., "params": {...}}`.

#include <nlohmann/json.hpp>

#include <string>

namespace zorvel::live {

struct CommandMessage {
    /// The command as text; a command that is not text is named by its JSON, so that it still
    /// appears readably in the log line of the unknown command it is.
    std::string name;
    /// Always an object: absent or null params become an empty one.
    nlohmann::ordered_json params;
};

/// Reads the command and its params from a parsed message; throws std::runtime_error when the
/// message is not an object or its params are neither an object nor null.
CommandMessage read_command_message(const nlohmann::ordered_json& message);

}  // namespace zorvel::live
