/*
 * Keeps one record per WebSocket connection and runs broadcasts, keep-alive and kiosk roles from
 * those records. Adding a connection starts a coroutine that pings it and drops it when no pong is
 * noted in time. Removal goes through disconnect, which stops that coroutine and, for a kiosk,
 * posts a task that may free the primary role and invites the next kiosk. Nothing here is locked:
 * the methods share the records and the table of primary clients, and depend on running on one
 * event loop.
 */
#include "live/connection_manager.hpp"

#include "platform/logging/logging.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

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

// With as_tuple a cancelled wait returns an error code instead of throwing, which lets the
// keep-alive coroutine finish with a plain co_return.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

ConnectionManager::ConnectionManager(asio::any_io_executor executor, KeepAliveTiming timing)
    : executor_(std::move(executor)), timing_(timing) {}

// Waits and posted tasks can still complete after the manager is gone. They hold a weak pointer to
// alive_, and its lock() fails once the members are destroyed, so they return without using this.
ConnectionManager::~ConnectionManager() {
    *alive_ = false;
    shutdown();
}

const ConnectionManager::Record* ConnectionManager::find(std::uint64_t id) const {
    const auto it = records_.find(id);
    return it == records_.end() ? nullptr : &it->second;
}

void ConnectionManager::connect(const Connection& connection) {
    auto timer = std::make_shared<asio::steady_timer>(executor_);
    records_[connection->id()] = Record{.connection = connection,
                                        .last_pong = std::chrono::steady_clock::now(),
                                        .keep_alive = timer,
                                        .kiosk = std::nullopt};
    // The coroutine receives the id and not a pointer to the record, because the record may be
    // erased during any of its waits.
    asio::co_spawn(executor_, keep_alive(connection->id(), std::move(timer), alive_), asio::detached);
    log()->info("Client WebSocket connecté ({} au total)", records_.size());
}

void ConnectionManager::disconnect(const Connection& connection) {
    const auto it = records_.find(connection->id());
    if (it == records_.end()) return;
    it->second.keep_alive->cancel();
    // The role is moved out before the erase destroys the record, because the task posted below
    // still needs it.
    auto role = std::move(it->second.kiosk);
    records_.erase(it);
    log()->info("Client WebSocket déconnecté ({} au total)", records_.size());
    if (!role) return;
    // A separate task, so that disconnect may be called from inside a broadcast or a ping: the next
    // kiosk is asked to take the role outside them.
    asio::post(executor_, [this, id = connection->id(), role = std::move(*role), alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) kiosk_left(id, role);
    });
}

void ConnectionManager::note_pong(const http::WsConnection& connection) {
    if (auto it = records_.find(connection.id()); it != records_.end())
        it->second.last_pong = std::chrono::steady_clock::now();
}

// Ends with its connection: the record's removal cancels the timer, and a wait that ends for any
// other reason finds no record any more.
asio::awaitable<void> ConnectionManager::keep_alive(std::uint64_t id, std::shared_ptr<asio::steady_timer> timer,
                                                    std::weak_ptr<bool> alive) {
    static const auto ping = event_message("ping");
    for (;;) {
        timer->expires_after(timing_.ping_interval);
        if (auto [ec] = co_await timer->async_wait(use_tuple); ec || !alive.lock()) co_return;
        const auto* record = find(id);
        if (!record) co_return;
        // Taken before the send, so that a pong answering this ping, however quick, is never older
        // than sent_at.
        const auto sent_at = std::chrono::steady_clock::now();
        if (!record->connection->send(ping)) {
            disconnect(record->connection);
            co_return;
        }
        timer->expires_after(timing_.pong_timeout);
        if (auto [ec] = co_await timer->async_wait(use_tuple); ec || !alive.lock()) co_return;
        // Looked up again after the wait, since the earlier pointer dangles if the record was
        // erased meanwhile.
        record = find(id);
        if (!record) co_return;
        // With the default timing the first ping leaves at 30 s, this check runs at 50 s and the
        // next ping follows at 80 s. A pong noted at 41 s passes; if the last one dates from
        // before 30 s, the connection is closed.
        if (record->last_pong < sent_at) {
            log()->info("Client WebSocket sans pong dans le délai — fermeture (connexion morte)");
            const auto connection = record->connection;
            connection->close();
            disconnect(connection);
            co_return;
        }
    }
}

// The role belongs to a client identifier, not to a connection. If "a" holds the channel, another
// connection registering as "a" is primary as well, even while the old one is still listed,
// whereas "b" gets false until the role is released.
bool ConnectionManager::claim_primary(core::Channel channel, const std::string& client_id) {
    auto it = primary_client_id_.find(channel);
    if (it == primary_client_id_.end() || it->second == client_id) {
        primary_client_id_[channel] = client_id;
        return true;
    }
    return false;
}

void ConnectionManager::release_primary(core::Channel channel, const std::string& client_id) {
    auto it = primary_client_id_.find(channel);
    // Erases the entry only while it still names this client, so that a late release cannot take
    // the role from another holder.
    if (it != primary_client_id_.end() && it->second == client_id) primary_client_id_.erase(it);
}

std::size_t ConnectionManager::kiosks_on(core::Channel channel) const {
    return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [&](const auto& entry) {
        return entry.second.kiosk && entry.second.kiosk->identity.channel == channel;
    }));
}

bool ConnectionManager::register_kiosk(const Connection& connection, core::Channel channel, std::string client_id) {
    const auto it = records_.find(connection->id());
    if (it == records_.end()) return false;  // already gone: nothing to hold a role for
    auto& kiosk = it->second.kiosk;
    // A first registration or a change of channel takes a new number. Registering again on the
    // same channel keeps the old one, and with it the place in the order that kiosk_left follows.
    if (!kiosk || kiosk->identity.channel != channel) kiosk = KioskRole{.registered = ++registrations_};
    kiosk->identity = {.channel = channel, .client_id = std::move(client_id)};
    // Reads the identifier from the stored identity, because client_id was moved from on the line
    // above.
    kiosk->primary = claim_primary(channel, kiosk->identity.client_id);
    log()->info("Kiosk enregistré sur le canal '{}' — rôle : {} ({} kiosk(s) sur ce canal)",
                core::channel_name(channel), kiosk->primary ? "primaire" : "miroir", kiosks_on(channel));
    return kiosk->primary;
}

bool ConnectionManager::is_primary_kiosk(const http::WsConnection& connection) const {
    const auto* record = find(connection.id());
    return record && record->kiosk && record->kiosk->primary;
}

std::optional<KioskIdentity> ConnectionManager::kiosk(const http::WsConnection& connection) const {
    const auto* record = find(connection.id());
    if (!record || !record->kiosk) return std::nullopt;
    return record->kiosk->identity;
}

std::optional<core::Channel> ConnectionManager::kiosk_channel(const http::WsConnection& connection) const {
    if (auto identity = kiosk(connection)) return identity->channel;
    return std::nullopt;
}

// Works on what remains after the record was erased. The role is freed only if no other connection
// of the same client is left on the channel. The kiosk with the lowest registration number is then
// told: with 3 and 7 left, 3 gets the event. This is only an invitation, as the role itself is
// claimed in register_kiosk.
void ConnectionManager::kiosk_left(std::uint64_t id, const KioskRole& role) {
    const auto& [channel, client_id] = role.identity;
    const Record* next = nullptr;
    bool same_client_still_here = false;
    for (const auto& [other_id, record] : records_) {
        if (other_id == id || !record.kiosk || record.kiosk->identity.channel != channel) continue;
        if (record.kiosk->identity.client_id == client_id) same_client_still_here = true;
        if (!next || record.kiosk->registered < next->kiosk->registered) next = &record;
    }
    if (role.primary && !client_id.empty() && !same_client_still_here) release_primary(channel, client_id);
    if (next) {
        log()->info("Kiosk du canal '{}' déconnecté — invitation du suivant à retenter le rôle primaire",
                    core::channel_name(channel));
        static const auto promoted = event_message("promoted_primary");
        next->connection->send(promoted);
    }
}

void ConnectionManager::broadcast(const nlohmann::ordered_json& message) {
    std::shared_ptr<const std::string> text;
    try {
        // Invalid UTF-8 is replaced instead of making dump throw, so a badly encoded text does not
        // stop the whole message. The result is shared, so all targets are sent the same buffer.
        text = std::make_shared<const std::string>(
            message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    } catch (const std::exception& e) {
        log()->error("Message WebSocket impossible à sérialiser : {}", e.what());
        return;
    }
    // The connections are copied out before sending, and those that fail are removed after the
    // loop, so a disconnect during a send cannot invalidate the iteration.
    std::vector<Connection> targets;
    targets.reserve(records_.size());
    for (const auto& [id, record] : records_) targets.push_back(record.connection);
    std::vector<Connection> dead;
    for (const auto& connection : targets) {
        if (!connection->send(text)) dead.push_back(connection);
    }
    for (const auto& connection : dead) disconnect(connection);
}

void ConnectionManager::broadcast_force_reload() { broadcast(nlohmann::ordered_json{{"event", "force_reload"}}); }

void ConnectionManager::shutdown() {
    // Cancelling ends the pending waits, and the coroutines return on the error code. The records
    // stay, so connection_count does not change.
    for (auto& [id, record] : records_) record.keep_alive->cancel();
}

}  // namespace zorvel::live
