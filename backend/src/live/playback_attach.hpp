#pragma once
//! The live playback's share of the service: the playback route group with its WebSocket, and the
//! steps that start and stop the cinema states' position loops and the connections.

#include "core/service/assembly.hpp"
#include "live/connection_manager.hpp"
#include "live/playback_socket.hpp"
#include "live/playback_states.hpp"

namespace zorvel::live {

struct PlaybackParts {
    ConnectionManager& connections;
    PlaybackStates& states;
    std::shared_ptr<PlaybackSocket> socket;
    std::shared_ptr<db::Engine> engine;
    boost::asio::any_io_executor loop;
};

/// Group playback; start step cinema_position_loops; stop steps cinema_position_loops and
/// websocket_keep_alive.
void attach_playback(core::Assembly& assembly, const PlaybackParts& parts);

}  // namespace zorvel::live
