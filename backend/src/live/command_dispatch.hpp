#pragma once
//! The commands of the playback WebSocket: routing to a cinema channel or the radio, the cinema
//! lock and coach-mode guards, the manager calls with their lookups, and the activity records.

#include "core/playback/channel.hpp"
#include "core/service/worker_session.hpp"
#include "live/connection_manager.hpp"
#include "live/playback_state.hpp"
#include "live/playback_states.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvel::live {

/// The connection a command came from.
struct CommandSender {
    std::shared_ptr<http::WsConnection> connection;
    bool is_kiosk = false;
    core::Channel default_channel = core::Channel::cable;  // the kiosk's channel, cable for other connections
};

/// The radio's own branch of the dispatch. It answers the reason of a refusal that its sender should
/// hear ("command_rejected"), or none.
using RadioBranch = std::function<boost::asio::awaitable<std::optional<std::string>>(
    const std::string& command, const nlohmann::ordered_json& params, const ClientTs& client_ts,
    const core::WorkerSession& db, bool is_kiosk, bool is_primary_kiosk)>;

class CommandDispatch {
public:
    CommandDispatch(ConnectionManager& connections, PlaybackStates& states)
        : connections_(connections), states_(states) {}
    void set_radio_branch(RadioBranch radio) { radio_ = std::move(radio); }

    /// Handles one command on the event loop; its database work runs on the worker pool through `db`, so
    /// the command completes whenever the database lets it while the loop serves everyone else. Throws on
    /// a parameter that cannot be converted or a database error: the endpoint then decides what the
    /// connection hears.
    boost::asio::awaitable<void> handle(const CommandSender& sender, const core::WorkerSession& db,
                                        const std::string& command, const nlohmann::ordered_json& params);

    /// The channel a command is for: its `channel` parameter, else its sender's.
    static core::Channel target_channel(const CommandSender& sender, const nlohmann::ordered_json& params);

private:
    ConnectionManager& connections_;
    PlaybackStates& states_;
    RadioBranch radio_;
};

}  // namespace zorvel::live
