#pragma once
//! The registry of playback WebSocket connections: broadcast to all, keep-alive pings, and the
//! kiosk roles (one primary kiosk per channel, held by a client identifier).

#include "platform/http/websocket.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::live {

inline constexpr double PING_INTERVAL_SECONDS = 30.0;
inline constexpr double PONG_TIMEOUT_SECONDS = 20.0;

struct KeepAliveTiming {
    std::chrono::milliseconds ping_interval{static_cast<int>(PING_INTERVAL_SECONDS * 1000)};
    std::chrono::milliseconds pong_timeout{static_cast<int>(PONG_TIMEOUT_SECONDS * 1000)};
};

/// Lives on the event loop; every member is called from it.
class ConnectionManager {
public:
    using Connection = std::shared_ptr<http::WsConnection>;

    explicit ConnectionManager(boost::asio::any_io_executor executor, KeepAliveTiming timing = {});
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    void connect(const Connection& connection);
    /// Harmless for a connection already removed. Does not close it.
    void disconnect(const Connection& connection);
    void note_pong(const http::WsConnection& connection);

    /// Registers a kiosk and decides its role; true when it is (or became) the primary kiosk.
    bool register_kiosk(const Connection& connection, std::string channel = "cable", std::string client_id = "");
    bool is_primary_kiosk(const http::WsConnection& connection) const;
    std::optional<std::string> kiosk_channel(const http::WsConnection& connection) const;

    /// Sends to every open connection; connections that cannot take it are dropped. Never throws.
    void broadcast(const nlohmann::ordered_json& message);
    void broadcast_force_reload();

    std::size_t connection_count() const { return active_.size(); }
    /// Ends every keep-alive task (stop sequence).
    void shutdown();

private:
    struct Active;
    void schedule_ping(std::uint64_t id);
    void unregister_kiosk(std::uint64_t id);
    bool claim_primary(const std::string& channel, const std::string& client_id);
    void release_primary(const std::string& channel, const std::string& client_id);

    boost::asio::any_io_executor executor_;
    KeepAliveTiming timing_;
    std::map<std::uint64_t, std::unique_ptr<Active>> active_;  // ids grow: connection order
    std::map<std::string, std::vector<Connection>> kiosk_connections_;
    std::map<std::uint64_t, std::string> kiosk_channel_;
    std::map<std::uint64_t, std::string> kiosk_client_id_;
    std::map<std::uint64_t, bool> kiosk_primary_status_;
    std::map<std::string, std::string> primary_client_id_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zorvel::live
