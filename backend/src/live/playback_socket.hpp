#pragma once
//! The `/ws/playback` endpoint: the connection sequence (boot identifier, then a snapshot of each
//! state), kiosk identification, and one database session per connection for its commands.

#include "core/db/engine.hpp"
#include "live/command_dispatch.hpp"
#include "live/connection_manager.hpp"
#include "platform/http/websocket.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvel::live {

/// The radio's snapshot for the connection sequence, once the radio exists.
using RadioSnapshot = std::function<nlohmann::ordered_json()>;

class PlaybackSocket final : public http::WsHandler {
public:
    PlaybackSocket(ConnectionManager& connections, CommandDispatch& dispatch, std::shared_ptr<db::Engine> engine,
                   RadioSnapshot radio_snapshot = {});

    void on_open(const std::shared_ptr<http::WsConnection>& connection) override;
    void on_message(const std::shared_ptr<http::WsConnection>& connection, std::string text) override;
    void on_close(const std::shared_ptr<http::WsConnection>& connection) override;

    void set_radio_snapshot(RadioSnapshot snapshot) { radio_snapshot_ = std::move(snapshot); }

private:
    struct ConnectionState {
        bool is_kiosk = false;
        std::string kiosk_channel = "cable";
        std::string client_id;
        std::unique_ptr<db::Session> session;
    };
    void identify(const std::shared_ptr<http::WsConnection>& connection, ConnectionState& state,
                  const nlohmann::ordered_json& params);

    ConnectionManager& connections_;
    CommandDispatch& dispatch_;
    std::shared_ptr<db::Engine> engine_;
    RadioSnapshot radio_snapshot_;
    std::map<std::uint64_t, ConnectionState> states_;
};

/// A "state_change" message with cause "sync" for one channel's snapshot.
nlohmann::ordered_json sync_message(const std::string& channel, const nlohmann::ordered_json& data);

}  // namespace zorvel::live
