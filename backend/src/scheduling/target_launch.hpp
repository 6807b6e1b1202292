#pragma once
//! Launching what a schedule names: a video or video playlist on a cinema channel, or radio music.

#include "core/db/session.hpp"
#include "core/playback/channel.hpp"
#include "live/playback_manager.hpp"
#include "scheduling/radio_control.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::scheduling {

/// The cinema state of a channel (cable for the radio, which is no cinema channel).
using CinemaLookup = std::function<live::PlaybackManager&(core::Channel channel)>;

/// The live states a launch drives. They live on `loop`: a launch running on a worker reaches them through
/// it, one call at a time, and does its database work where it runs.
struct LaunchContext {
    CinemaLookup cinema;
    RadioControl radio;
    boost::asio::any_io_executor loop;
    /// Told on the loop, right after a video or playlist was launched on a channel, with the
    /// channel's state; may be empty.
    std::function<void(core::Channel channel, std::string_view target_type, std::int64_t target_id,
                       const live::CinemaState& state)>
        launched;
};

/// Launches one target on one channel, after the collision rules: coach mode defers the target, a
/// manual video on "network" drops it, a manual video on any other channel is remembered so that
/// it can be resumed. Runs on a worker or on the loop.
void launch_target(db::Session& session, const LaunchContext& context, std::string_view target_type,
                   std::int64_t target_id, core::Channel channel);

/// Loads the radio playlist in a loop; false when it does not exist or has no track left.
bool launch_radio_playlist(db::Session& session, const RadioControl& radio, std::int64_t playlist_id);

/// Loads the whole radio library shuffled; the name launched, or nullopt when the library is empty.
std::optional<std::string> launch_radio_shuffle_all(db::Session& session, const RadioControl& radio);

/// The first default radio playlist, if any: id and name.
std::optional<std::pair<std::int64_t, std::string>> default_radio_playlist(db::Session& session);

}  // namespace zorvel::scheduling
