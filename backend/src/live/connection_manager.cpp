#include "live/connection_manager.hpp"

#include "core/playback/channel.hpp"
#include "platform/logging/logging.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>

namespace zorvel::live {

namespace asio = boost::asio;

namespace {

auto log() {
    static auto logger = logging::get("zorvel.websocket");
    return logger;
}

std::shared_ptr<const std::string> event_message(const char* event) {
    return std::make_shared<const std::string>(nlohmann::ordered_json{{"event", event}}.dump());
}

}  // namespace

struct ConnectionManager::Active {
    Connection connection;
    std::chrono::steady_clock::time_point last_pong;
    asio::steady_timer timer;
    std::chrono::steady_clock::time_point ping_instant{};
    Active(Connection c, asio::any_io_executor ex)
        : connection(std::move(c)), last_pong(std::chrono::steady_clock::now()), timer(std::move(ex)) {}
};

ConnectionManager::ConnectionManager(asio::any_io_executor executor, KeepAliveTiming timing)
    : executor_(std::move(executor)), timing_(timing) {
    for (const auto channel : core::ALL_CHANNELS) kiosk_connections_[std::string(core::channel_name(channel))];
}

ConnectionManager::~ConnectionManager() {
    *alive_ = false;
    shutdown();
}

void ConnectionManager::connect(const Connection& connection) {
    auto entry = std::make_unique<Active>(connection, executor_);
    active_[connection->id()] = std::move(entry);
    schedule_ping(connection->id());
    log()->info("Client WebSocket connecté ({} au total)", active_.size());
}

void ConnectionManager::disconnect(const Connection& connection) {
    const auto id = connection->id();
    if (auto it = active_.find(id); it != active_.end()) {
        it->second->timer.cancel();
        active_.erase(it);
        log()->info("Client WebSocket déconnecté ({} au total)", active_.size());
    }
    // Separate task, so that disconnect may be called from inside a broadcast or a ping.
    asio::post(executor_, [this, id, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) unregister_kiosk(id);
    });
}

void ConnectionManager::note_pong(const http::WsConnection& connection) {
    if (auto it = active_.find(connection.id()); it != active_.end())
        it->second->last_pong = std::chrono::steady_clock::now();
}

void ConnectionManager::schedule_ping(std::uint64_t id) {
    auto it = active_.find(id);
    if (it == active_.end()) return;
    auto& entry = *it->second;
    entry.timer.expires_after(timing_.ping_interval);
    entry.timer.async_wait([this, id, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& ec) {
        if (ec || !alive.lock()) return;
        auto found = active_.find(id);
        if (found == active_.end()) return;
        auto& active = *found->second;
        active.ping_instant = std::chrono::steady_clock::now();
        static const auto ping = event_message("ping");
        if (!active.connection->send(ping)) {
            disconnect(active.connection);
            return;
        }
        active.timer.expires_after(timing_.pong_timeout);
        active.timer.async_wait([this, id, alive](const boost::system::error_code& ec2) {
            if (ec2 || !alive.lock()) return;
            auto again = active_.find(id);
            if (again == active_.end()) return;
            auto& a = *again->second;
            if (a.last_pong < a.ping_instant) {
                log()->info("Client WebSocket sans pong dans le délai — fermeture (connexion morte)");
                auto connection = a.connection;
                connection->close();
                disconnect(connection);
                return;
            }
            schedule_ping(id);
        });
    });
}

bool ConnectionManager::claim_primary(const std::string& channel, const std::string& client_id) {
    auto it = primary_client_id_.find(channel);
    if (it == primary_client_id_.end() || it->second == client_id) {
        primary_client_id_[channel] = client_id;
        return true;
    }
    return false;
}

void ConnectionManager::release_primary(const std::string& channel, const std::string& client_id) {
    auto it = primary_client_id_.find(channel);
    if (it != primary_client_id_.end() && it->second == client_id) primary_client_id_.erase(it);
}

bool ConnectionManager::register_kiosk(const Connection& connection, std::string channel, std::string client_id) {
    channel = core::channel_name(core::channel_or_cable(channel));
    auto& list = kiosk_connections_[channel];
    if (std::find(list.begin(), list.end(), connection) == list.end()) list.push_back(connection);
    const auto id = connection->id();
    kiosk_channel_[id] = channel;
    kiosk_client_id_[id] = client_id;
    const bool primary = claim_primary(channel, client_id);
    kiosk_primary_status_[id] = primary;
    log()->info("Kiosk enregistré sur le canal '{}' — rôle : {} ({} kiosk(s) sur ce canal)", channel,
                primary ? "primaire" : "miroir", list.size());
    return primary;
}

bool ConnectionManager::is_primary_kiosk(const http::WsConnection& connection) const {
    auto it = kiosk_primary_status_.find(connection.id());
    return it != kiosk_primary_status_.end() && it->second;
}

std::optional<std::string> ConnectionManager::kiosk_channel(const http::WsConnection& connection) const {
    auto it = kiosk_channel_.find(connection.id());
    if (it == kiosk_channel_.end()) return std::nullopt;
    return it->second;
}

void ConnectionManager::unregister_kiosk(std::uint64_t id) {
    auto channel_it = kiosk_channel_.find(id);
    if (channel_it == kiosk_channel_.end()) {
        kiosk_primary_status_.erase(id);
        kiosk_client_id_.erase(id);
        return;
    }
    const auto channel = channel_it->second;
    kiosk_channel_.erase(channel_it);
    const bool was_primary = kiosk_primary_status_[id];
    kiosk_primary_status_.erase(id);
    const auto client_id = kiosk_client_id_[id];
    kiosk_client_id_.erase(id);

    auto& list = kiosk_connections_[channel];
    std::erase_if(list, [id](const Connection& c) { return c->id() == id; });
    if (was_primary && !client_id.empty()) {
        const bool same_client_still_here = std::any_of(list.begin(), list.end(), [&](const Connection& c) {
            auto other = kiosk_client_id_.find(c->id());
            return other != kiosk_client_id_.end() && other->second == client_id;
        });
        if (!same_client_still_here) release_primary(channel, client_id);
    }
    if (!list.empty()) {
        log()->info("Kiosk du canal '{}' déconnecté — invitation du suivant à retenter le rôle primaire", channel);
        static const auto promoted = event_message("promoted_primary");
        list.front()->send(promoted);
    }
}

void ConnectionManager::broadcast(const nlohmann::ordered_json& message) {
    std::shared_ptr<const std::string> text;
    try {
        text = std::make_shared<const std::string>(
            message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (const std::exception& e) {
        log()->error("Message WebSocket impossible à sérialiser : {}", e.what());
        return;
    }
    std::vector<Connection> targets;
    targets.reserve(active_.size());
    for (const auto& [id, entry] : active_) targets.push_back(entry->connection);
    std::vector<Connection> dead;
    for (const auto& connection : targets) {
        if (!connection->send(text)) dead.push_back(connection);
    }
    for (const auto& connection : dead) disconnect(connection);
}

void ConnectionManager::broadcast_force_reload() { broadcast(nlohmann::ordered_json{{"event", "force_reload"}}); }

void ConnectionManager::shutdown() {
    for (auto& [id, entry] : active_) entry->timer.cancel();
}

}  // namespace zorvel::live
