#pragma once
//! The `/ws/playback` endpoint: the connection sequence (boot identifier, then a snapshot of each
//! state), kiosk identification, and each connection's commands carried out one at a time, in order.

#include "core/db/engine.hpp"
#include "core/playback/channel.hpp"
#include "live/command_dispatch.hpp"
#include "live/connection_manager.hpp"
#include "live/playback_states.hpp"
#include "platform/http/websocket.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace zorvel::live {

/// The radio's snapshot for the connection sequence, once the radio exists.
using RadioSnapshot = std::function<nlohmann::ordered_json()>;

/// Whether a connection may send a command: nothing, or the reason of the refusal its sender hears
/// ("command_rejected"). Asked on the loop for every command, so it must not block.
using CommandGate = std::function<std::optional<std::string>(const http::WsConnection& connection,
                                                             std::string_view command)>;

/// Commands a connection may have waiting behind the one in progress; a client that sends more while the
/// database holds its commands back is ended like any failed connection.
inline constexpr std::size_t MAX_PENDING_COMMANDS = 256;

class PlaybackSocket final : public http::WsHandler {
public:
    /// `loop` runs the connections; `workers` runs their database work.
    PlaybackSocket(ConnectionManager& connections, PlaybackStates& states, CommandDispatch& dispatch,
                   std::shared_ptr<db::Engine> engine, boost::asio::any_io_executor loop,
                   boost::asio::any_io_executor workers, RadioSnapshot radio_snapshot = {});

    void on_open(const std::shared_ptr<http::WsConnection>& connection) override;
    void on_message(const std::shared_ptr<http::WsConnection>& connection, std::string text) override;
    void on_close(const std::shared_ptr<http::WsConnection>& connection) override;

    void set_radio_snapshot(RadioSnapshot snapshot) { radio_snapshot_ = std::move(snapshot); }
    /// None: every connection may send every command.
    void set_command_gate(CommandGate gate) { command_gate_ = std::move(gate); }

private:
    /// A message received and parsed, or the reason it could not be.
    struct Pending {
        nlohmann::ordered_json message;
        std::string parse_error;
    };
    /// The endpoint's part of a connection (its kiosk role is the registry's); shared with the command in
    /// progress, which may outlive the connection by the time its database work takes.
    struct ConnectionState {
        ConnectionState(std::shared_ptr<http::WsConnection> c, std::shared_ptr<db::Engine> engine)
            : connection(std::move(c)), session(std::move(engine)) {}
        std::shared_ptr<http::WsConnection> connection;
        db::Session session;
        std::deque<Pending> pending;
        bool draining = false;
        bool ended = false;
    };
    boost::asio::awaitable<void> drain(std::shared_ptr<ConnectionState> state);
    boost::asio::awaitable<void> handle(ConnectionState& state, const Pending& received);
    void fail(ConnectionState& state, const std::string& error);
    void identify(ConnectionState& state, const nlohmann::ordered_json& params);

    ConnectionManager& connections_;
    PlaybackStates& states_;
    CommandDispatch& dispatch_;
    std::shared_ptr<db::Engine> engine_;
    boost::asio::any_io_executor loop_;
    boost::asio::any_io_executor workers_;
    RadioSnapshot radio_snapshot_;
    CommandGate command_gate_;
    std::map<std::uint64_t, std::shared_ptr<ConnectionState>> connection_states_;
};

/// A "state_change" message with cause "sync" for one channel's snapshot.
nlohmann::ordered_json sync_message(core::Channel channel, const nlohmann::ordered_json& data);

}  // namespace zorvel::live
