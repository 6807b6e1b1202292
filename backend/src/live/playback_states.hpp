#pragma once
//! The two cinema playback states of the service, owned by the assembly and found by channel name.

#include "live/playback_manager.hpp"

#include <array>
#include <functional>

namespace zorvel::live {

/// One manager per channel of CHANNELS, all bound to the same broadcast. Lives on the event loop like
/// the managers; whoever needs a channel's state is handed this set by reference.
class PlaybackStates {
public:
    PlaybackStates(boost::asio::any_io_executor executor, Broadcast broadcast, PlaybackSettings settings = {},
                   PlaybackTiming timing = {});
    PlaybackStates(const PlaybackStates&) = delete;
    PlaybackStates& operator=(const PlaybackStates&) = delete;

    /// The manager of `channel`; the radio, which is no cinema channel, selects cable.
    PlaybackManager& get(core::Channel channel = core::Channel::cable);
    /// Every manager in CHANNELS order ("cable" first).
    std::array<std::reference_wrapper<PlaybackManager>, 2> all() { return {cable_, network_}; }

private:
    PlaybackManager cable_;
    PlaybackManager network_;
};

}  // namespace zorvel::live
