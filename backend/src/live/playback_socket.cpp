/*
 * Carries each WebSocket connection from its opening messages to its close. on_message parses and
 * queues what arrives, and one drain coroutine per connection feeds the queue to handle, which
 * answers "identify" itself and passes other commands to the dispatch. The map and the running
 * coroutine share a ConnectionState, whose `ended` flag, set by fail or on_close, stops the drain
 * at its next check. No lock guards the map, queues or flags, so callbacks and coroutines must all
 * run on the loop.
 */
#include "live/playback_socket.hpp"

#include "live/command_message.hpp"

#include "core/db/error.hpp"
#include "core/playback/channel.hpp"
#include "core/service/boot_id.hpp"
#include "platform/http/client_json.hpp"
#include "platform/logging/logging.hpp"

#include <boost/asio/co_spawn.hpp>

#include <exception>

namespace zorvel::live {

using nlohmann::ordered_json;

namespace {

auto log() {
    static auto logger = logging::get("zorvel.websocket");
    return logger;
}

}  // namespace

ordered_json sync_message(core::Channel channel, const ordered_json& data) {
    return {{"event", "state_change"}, {"cause", "sync"}, {"channel", core::channel_name(channel)}, {"data", data}};
}

PlaybackSocket::PlaybackSocket(ConnectionManager& connections, PlaybackStates& states, CommandDispatch& dispatch,
                               std::shared_ptr<db::Engine> engine, boost::asio::any_io_executor loop,
                               boost::asio::any_io_executor workers, RadioSnapshot radio_snapshot)
    : connections_(connections), states_(states), dispatch_(dispatch), engine_(std::move(engine)),
      loop_(std::move(loop)), workers_(std::move(workers)), radio_snapshot_(std::move(radio_snapshot)) {}

void PlaybackSocket::on_open(const std::shared_ptr<http::WsConnection>& connection) {
    connections_.connect(connection);
    // The state holds the connection too, so commands can still address it after on_close has
    // erased the map entry.
    connection_states_[connection->id()] = std::make_shared<ConnectionState>(connection, engine_);
    connection->send(ordered_json{{"event", "boot_id"}, {"boot_id", core::current_boot_id()}}.dump());
    for (PlaybackManager& manager : states_.all())
        connection->send(sync_message(manager.channel(), manager.snapshot()).dump());
    // An unset std::function would throw when called; without a radio snapshot the sequence simply
    // ends after the cinema channels.
    if (radio_snapshot_) connection->send(sync_message(core::Channel::radio, radio_snapshot_()).dump());
}

void PlaybackSocket::on_message(const std::shared_ptr<http::WsConnection>& connection, std::string text) {
    auto found = connection_states_.find(connection->id());
    if (found == connection_states_.end()) return;
    auto state = found->second;
    // After fail, the entry stays in the map until on_close, so messages that still arrive in
    // between are dropped here.
    if (state->ended) return;
    Pending received;
    // A parse error is queued like a command instead of ending the connection at once, so commands
    // received before it run first. With a valid, a malformed and a valid message queued, the
    // first runs, the second ends the connection and the third is discarded.
    try {
        auto parsed = http::parse_client_json(text);
        if (parsed.value) received.message = std::move(*parsed.value);
        else received.parse_error = parsed.error;
    } catch (const std::exception& e) {
        received.parse_error = e.what();
    }
    // value() throws on anything but an object, and this line is outside the try, hence the
    // is_object test first. A missing "command" yields null, which differs from "pong".
    if (received.message.is_object() && received.message.value("command", ordered_json()) == "pong") {
        // Liveness, not a command: noted at once, even while the connection's commands wait on the
        // database, so that a long lock never passes for a dead client.
        connections_.note_pong(*connection);
        return;
    }
    // The command that drain has taken is no longer in the queue, so 256 can wait behind it; one
    // more ends the connection.
    if (state->pending.size() >= MAX_PENDING_COMMANDS) {
        fail(*state, "trop de commandes en attente");
        return;
    }
    state->pending.push_back(std::move(received));
    if (state->draining) return;
    // One coroutine per connection at a time carries its commands out in arrival order; a command that
    // waits on the database holds back only the commands of its own connection.
    state->draining = true;
    boost::asio::co_spawn(loop_, drain(state), [](std::exception_ptr error) {
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            log()->error("Erreur sur la connexion WebSocket playback : {}", e.what());
        }
    });
}

boost::asio::awaitable<void> PlaybackSocket::drain(std::shared_ptr<ConnectionState> state) {
    while (!state->ended && !state->pending.empty()) {
        // Moved out and popped before the wait: while handle is suspended, on_message may append
        // to the queue and on_close may clear it, so a reference to its front could dangle.
        const auto received = std::move(state->pending.front());
        state->pending.pop_front();
        co_await handle(*state, received);
    }
    // Nothing suspends between the loop's last check and this line, so no message can slip in
    // unseen; the next one starts a new coroutine.
    state->draining = false;
}

namespace {

/// Tells the sender that its command was not carried out, and why; the connection stays open.
void reject(const CommandSender& sender, const std::string& command, const ordered_json& params,
            std::string_view reason) {
    sender.connection->send(ordered_json{{"event", "command_rejected"},
                                         {"command", command},
                                         {"reason", reason},
                                         {"channel", core::channel_name(CommandDispatch::target_channel(sender, params))}}
                                .dump());
}

}  // namespace

// A command ends in one of three ways: carried out, rejected with the connection left open, or
// failed, which ends the connection. Exceptions other than a database lock take the third way
// through `failure`.
boost::asio::awaitable<void> PlaybackSocket::handle(ConnectionState& state, const Pending& received) {
    std::string name;
    ordered_json params;
    std::optional<std::string> failure;
    std::optional<CommandSender> sender;
    try {
        if (!received.parse_error.empty()) throw std::runtime_error(received.parse_error);
        auto message = read_command_message(received.message);
        name = std::move(message.name);
        params = std::move(message.params);
        // Looked up again for each command, so an "identify" handled earlier in the queue counts
        // for those behind it. A sender that is not a kiosk gets cable as its channel.
        const auto kiosk = connections_.kiosk(*state.connection);
        sender = CommandSender{state.connection, kiosk.has_value(), kiosk ? kiosk->channel : core::Channel::cable};
        // Asked before "identify" is singled out, so the gate can refuse that command as well.
        if (command_gate_) {
            if (const auto reason = command_gate_(*state.connection, name)) {
                reject(*sender, name, params, *reason);
                co_return;
            }
        }
        if (name == "identify") {
            identify(state, params);
            co_return;
        }
        // The session is reused by all commands of the connection, which works because drain never
        // runs two of them at once.
        const core::WorkerSession db(workers_, state.session);
        co_await dispatch_.handle(*sender, db, name, params);
    } catch (const db::Error& e) {
        // `sender` is empty until the message has been read; without it there is nobody to address
        // a rejection to, so the error counts as a failure.
        if (!e.is_locked() || !sender) {
            failure = e.what();
        } else {
            // The database stayed locked past every wait: this command is lost, the connection and every
            // other client carry on, and the sender learns why nothing happened.
            log()->error("Commande {} abandonnée : base de données occupée ({})", name, e.what());
            reject(*sender, name, params, "database_busy");
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure) fail(state, *failure);
}

void PlaybackSocket::fail(ConnectionState& state, const std::string& error) {
    log()->error("Erreur sur la connexion WebSocket playback : {}", error);
    state.ended = true;
    state.pending.clear();
    connections_.disconnect(state.connection);
    state.connection->close();
}

void PlaybackSocket::identify(ConnectionState& state, const ordered_json& params) {
    // Indexing a const object with a missing key is undefined in nlohmann::json, so contains comes
    // first; an absent role becomes null and is ignored without an answer.
    const auto& role = params.contains("role") ? params["role"] : ordered_json();
    if (role != "kiosk") return;
    // A kiosk that identifies again (after "promoted_primary") keeps what it first said it was.
    auto identity = connections_.kiosk(*state.connection);
    if (!identity) {
        const auto& channel = params.contains("channel") ? params["channel"] : ordered_json();
        const auto& client_id = params.contains("client_id") ? params["client_id"] : ordered_json();
        // Unusable values fall back instead of failing: connection 7 with no channel and an empty
        // client_id registers on cable as "conn-7".
        identity = KioskIdentity{
            .channel = channel.is_string() ? core::channel_or_cable(channel.get_ref<const std::string&>())
                                           : core::Channel::cable,
            .client_id = client_id.is_string() && !client_id.get_ref<const std::string&>().empty()
                             ? client_id.get<std::string>()
                             : "conn-" + std::to_string(state.connection->id())};
    }
    const bool primary = connections_.register_kiosk(state.connection, identity->channel, identity->client_id);
    state.connection->send(ordered_json{{"event", "kiosk_role"}, {"is_primary", primary}}.dump());
}

void PlaybackSocket::on_close(const std::shared_ptr<http::WsConnection>& connection) {
    connections_.disconnect(connection);
    if (auto found = connection_states_.find(connection->id()); found != connection_states_.end()) {
        // A command still waiting on the database finishes; nothing after it runs. The session closes
        // with the last holder of the state.
        found->second->ended = true;
        found->second->pending.clear();
        connection_states_.erase(found);
    }
}

}  // namespace zorvel::live
