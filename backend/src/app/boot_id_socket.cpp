/*
 * Greets each new WebSocket connection with one JSON text message, whose event name comes before
 * the boot identifier.
 */
#include "app/boot_id_socket.hpp"

#include "core/service/boot_id.hpp"

#include <nlohmann/json.hpp>

namespace zorvel::app {

void BootIdSocket::on_open(const std::shared_ptr<http::WsConnection>& connection) {
    connection->send(nlohmann::ordered_json{{"event", "boot_id"}, {"boot_id", core::current_boot_id()}}.dump());
}

}  // namespace zorvel::app
