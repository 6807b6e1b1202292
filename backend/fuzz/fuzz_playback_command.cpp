// A message of the playback WebSocket, as any device of the studio network may send it: parsed
// with the nesting bound, its envelope read, and its parameters converted the way the cinema and
// radio commands read them. Anything refused must be refused by the errors the endpoint expects
// (which end only that connection); any other exception or crash is a fault.
#include "fuzz_input.hpp"

#include "core/playback/command_params.hpp"
#include "live/command_message.hpp"
#include "platform/http/client_json.hpp"

#include <stdexcept>

namespace {

using zorvel::core::CommandParams;
using zorvel::core::ParamError;

template <typename Read>
void attempt(Read&& read) {
    try {
        read();
    } catch (const ParamError&) {
    }
}

void read_every_way(const nlohmann::ordered_json& params, zorvel::core::ParamRules rules) {
    const CommandParams view(params, rules);
    for (auto it = params.begin(); it != params.end(); ++it) {
        const std::string& key = it.key();
        const auto& value = it.value();
        attempt([&] { view.to_number(value, key); });
        attempt([&] { view.to_integer(value, key); });
        attempt([&] { view.optional_number(key); });
        attempt([&] { view.optional_integer(key); });
        view.text(key);
        view.truth(key);
        zorvel::core::id_value(&value);
        zorvel::core::display_value(&value);
    }
    // The names the commands read, present or not.
    for (const char* name : {"position_seconds", "volume", "index", "seconds", "speed", "background_id", "chain_timer_seconds"}) {
        attempt([&] { view.number(name, 0.0); });
        attempt([&] { view.integer(name, 0); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = zorvel::http::parse_client_json(zorvel::fuzz::as_text(data, size));
    if (!parsed.value) {
        FUZZ_CHECK(!parsed.error.empty());
        return 0;
    }
    zorvel::live::CommandMessage message;
    try {
        message = zorvel::live::read_command_message(*parsed.value);
    } catch (const std::runtime_error&) {
        return 0;
    }
    FUZZ_CHECK(message.params.is_object());
    read_every_way(message.params, zorvel::core::CINEMA_PARAM_RULES);
    read_every_way(message.params, zorvel::core::RADIO_PARAM_RULES);
    return 0;
}
