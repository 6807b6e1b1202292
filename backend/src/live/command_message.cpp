/*
 * Splits a parsed message into a command name and a params object, so that later code can look
 * members up without checking the type of params first.
 */
#include "live/command_message.hpp"

#include <stdexcept>

namespace zorvel::live {

using nlohmann::ordered_json;

CommandMessage read_command_message(const ordered_json& message) {
    if (!message.is_object()) throw std::runtime_error("le message n'est pas un objet JSON");
    CommandMessage read;
    const auto params = message.find("params");
    if (params != message.end() && !params->is_null()) {
        if (!params->is_object()) throw std::runtime_error("params n'est pas un objet JSON");
        read.params = *params;
    } else {
        read.params = ordered_json::object();
    }
    const auto command = message.find("command");
    // A missing command and an explicit JSON null both end up as the text null.
    if (command == message.end()) read.name = "null";
    else read.name = command->is_string() ? command->get<std::string>() : command->dump();
    return read;
}

}  // namespace zorvel::live
