#pragma once
//! The registry of playback WebSocket connections: broadcast to all, keep-alive pings, and the
//! kiosk roles (one primary kiosk per channel, held by a client identifier).

#include "core/playback/channel.hpp"
#include "platform/http/websocket.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zorvel::live {

inline constexpr double PING_INTERVAL_SECONDS = 30.0;
inline constexpr double PONG_TIMEOUT_SECONDS = 20.0;

struct KeepAliveTiming {
    std::chrono::milliseconds ping_interval{static_cast<int>(PING_INTERVAL_SECONDS * 1000)};
    std::chrono::milliseconds pong_timeout{static_cast<int>(PONG_TIMEOUT_SECONDS * 1000)};
};

/// What a kiosk said of itself when it identified.
struct KioskIdentity {
    core::Channel channel = core::Channel::cable;
    std::string client_id;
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
    bool register_kiosk(const Connection& connection, core::Channel channel = core::Channel::cable,
                        std::string client_id = "");
    bool is_primary_kiosk(const http::WsConnection& connection) const;
    std::optional<core::Channel> kiosk_channel(const http::WsConnection& connection) const;
    /// The identity a connection registered as a kiosk with, if it did.
    std::optional<KioskIdentity> kiosk(const http::WsConnection& connection) const;

    /// Sends to every open connection; connections that cannot take it are dropped. Never throws.
    void broadcast(const nlohmann::ordered_json& message);
    void broadcast_force_reload();

    std::size_t connection_count() const { return records_.size(); }
    /// Ends every keep-alive task (stop sequence).
    void shutdown();

private:
    struct KioskRole {
        KioskIdentity identity;
        bool primary = false;
        std::uint64_t registered = 0;  // registration order: the longest-registered kiosk is asked first
    };
    /// Everything the registry knows of one connection, gone with it.
    struct Record {
        Connection connection;
        std::chrono::steady_clock::time_point last_pong;
        std::shared_ptr<boost::asio::steady_timer> keep_alive;  // shared with the keep-alive coroutine
        std::optional<KioskRole> kiosk;
    };

    const Record* find(std::uint64_t id) const;
    boost::asio::awaitable<void> keep_alive(std::uint64_t id, std::shared_ptr<boost::asio::steady_timer> timer,
                                            std::weak_ptr<bool> alive);
    void kiosk_left(std::uint64_t id, const KioskRole& role);
    std::size_t kiosks_on(core::Channel channel) const;
    bool claim_primary(core::Channel channel, const std::string& client_id);
    void release_primary(core::Channel channel, const std::string& client_id);

    boost::asio::any_io_executor executor_;
    KeepAliveTiming timing_;
    std::map<std::uint64_t, Record> records_;  // ids grow: connection order
    std::map<core::Channel, std::string> primary_client_id_;
    std::uint64_t registrations_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zorvel::live
