#pragma once
//! The radio branch of the playback WebSocket: radio commands turned into calls on the radio state.

#include "core/service/worker_session.hpp"
#include "core/playback/state_message.hpp"
#include "radio/radio_manager.hpp"
#include "radio/random_source.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zorvel::radio {

/// Why a command was refused, for its sender alone ("radio_queue_full"); none when it was carried out,
/// or ignored the way every client may be (a missing record, an unknown command).
using Refusal = std::optional<std::string>;

/// Carries out one radio command on the event loop. Looks up the records a command names through `db`
/// (on the worker pool), decides at each track end whether an every-N-tracks announcement is due (drawn
/// with `random`, which the worker pool may call from several threads), and writes the activity records of
/// playlist launches. Sends nothing itself: clients see the effect in the manager's broadcast. A command
/// naming a missing record, and an unknown command, log a warning and change nothing. Only
/// "report_position" is filtered by kiosk role: a kiosk that is not the primary kiosk of the radio is
/// ignored. An addition to a full queue is refused: nothing changes, nothing is broadcast, and the
/// answer says why, so that the person who asked learns it.
///
/// Throws std::invalid_argument when a numeric parameter is present but cannot be converted (null, not a
/// number); database errors propagate too. The endpoint decides what the connection hears.
boost::asio::awaitable<Refusal> handle_radio_command(RadioPlaybackManager& radio, const core::WorkerSession& db,
                                                    const std::string& command, const nlohmann::ordered_json& params,
                                                    const core::ClientTs& client_ts, bool is_kiosk,
                                                    bool is_primary_kiosk, const RandomSource& random);

}  // namespace zorvel::radio
