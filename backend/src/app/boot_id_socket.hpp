#pragma once
//! The playback WebSocket as far as the service core goes: every new connection first receives
//! the boot identifier.

#include "platform/http/websocket.hpp"

namespace zorvel::app {

class BootIdSocket final : public http::WsHandler {
public:
    void on_open(const std::shared_ptr<http::WsConnection>& connection) override;
    void on_message(const std::shared_ptr<http::WsConnection>&, std::string) override {}
    void on_close(const std::shared_ptr<http::WsConnection>&) override {}
};

}  // namespace zorvel::app
