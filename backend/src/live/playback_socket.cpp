#include "live/playback_socket.hpp"

#include "core/logging/logging.hpp"
#include "core/service/boot_id.hpp"
#include "live/playback_registry.hpp"
#include "platform/http/client_json.hpp"

namespace zorvel::live {

using nlohmann::ordered_json;

namespace {

auto log() {
    static auto logger = logging::get("zorvel.websocket");
    return logger;
}

}  // namespace

ordered_json sync_message(const std::string& channel, const ordered_json& data) {
    return {{"event", "state_change"}, {"cause", "sync"}, {"channel", channel}, {"data", data}};
}

PlaybackSocket::PlaybackSocket(ConnectionManager& connections, CommandDispatch& dispatch,
                               std::shared_ptr<db::Engine> engine, RadioSnapshot radio_snapshot)
    : connections_(connections), dispatch_(dispatch), engine_(std::move(engine)),
      radio_snapshot_(std::move(radio_snapshot)) {}

void PlaybackSocket::on_open(const std::shared_ptr<http::WsConnection>& connection) {
    connections_.connect(connection);
    auto& state = states_[connection->id()];
    state.session = std::make_unique<db::Session>(engine_);
    connection->send(ordered_json{{"event", "boot_id"}, {"boot_id", core::current_boot_id()}}.dump());
    for (const auto& manager : get_all_playback_managers())
        connection->send(sync_message(manager->channel(), manager->snapshot()).dump());
    if (radio_snapshot_) connection->send(sync_message("radio", radio_snapshot_()).dump());
}

void PlaybackSocket::on_message(const std::shared_ptr<http::WsConnection>& connection, std::string text) {
    auto found = states_.find(connection->id());
    if (found == states_.end()) return;
    auto& state = found->second;
    try {
        auto parsed = http::parse_client_json(text);
        if (!parsed.value) throw std::runtime_error(parsed.error);
        const auto& message = *parsed.value;
        if (!message.is_object()) throw std::runtime_error("le message n'est pas un objet JSON");
        const auto& raw_params = message.contains("params") ? message["params"] : ordered_json();
        if (!raw_params.is_null() && !raw_params.is_object()) throw std::runtime_error("params n'est pas un objet JSON");
        const ordered_json params = raw_params.is_null() ? ordered_json::object() : raw_params;
        const auto& command = message.contains("command") ? message["command"] : ordered_json();
        const std::string name = command.is_string() ? command.get<std::string>() : command.dump();
        if (name == "identify") {
            identify(connection, state, params);
            return;
        }
        CommandSender sender{connection, state.is_kiosk, state.is_kiosk ? state.kiosk_channel : "cable"};
        dispatch_.handle(sender, *state.session, name, params);
    } catch (const std::exception& e) {
        log()->error("Erreur sur la connexion WebSocket playback : {}", e.what());
        connections_.disconnect(connection);
        connection->close();
    }
}

void PlaybackSocket::identify(const std::shared_ptr<http::WsConnection>& connection, ConnectionState& state,
                              const ordered_json& params) {
    const auto& role = params.contains("role") ? params["role"] : ordered_json();
    if (role != "kiosk") return;
    if (!state.is_kiosk) {
        state.is_kiosk = true;
        const auto& channel = params.contains("channel") ? params["channel"] : ordered_json();
        state.kiosk_channel = channel == "radio" ? "radio" : channel == "network" ? "network" : "cable";
        const auto& client_id = params.contains("client_id") ? params["client_id"] : ordered_json();
        state.client_id = client_id.is_string() && !client_id.get_ref<const std::string&>().empty()
                              ? client_id.get<std::string>()
                              : "conn-" + std::to_string(connection->id());
    }
    const bool primary = connections_.register_kiosk(connection, state.kiosk_channel, state.client_id);
    connection->send(ordered_json{{"event", "kiosk_role"}, {"is_primary", primary}}.dump());
}

void PlaybackSocket::on_close(const std::shared_ptr<http::WsConnection>& connection) {
    connections_.disconnect(connection);
    states_.erase(connection->id());  // closes the connection's database session
}

}  // namespace zorvel::live
