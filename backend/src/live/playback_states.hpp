#pragma once
//! The two cinema playback states of the service, owned by the assembly and found by channel name.

#include "live/playback_manager.hpp"

#include <array>
#include <functional>
#include <string_view>

namespace zorvel::live {

/// One manager per channel of CHANNELS, all bound to the same broadcast. Lives on the event loop like
/// the managers; whoever needs a channel's state is handed this set by reference.
class PlaybackStates {
public:
    PlaybackStates(boost::asio::any_io_executor executor, Broadcast broadcast, PlaybackSettings settings = {},
                   PlaybackTiming timing = {});
    PlaybackStates(const PlaybackStates&) = delete;
    PlaybackStates& operator=(const PlaybackStates&) = delete;

    /// The manager of `channel`; a name that is not a cinema channel selects "cable".
    PlaybackManager& get(std::string_view channel = DEFAULT_CHANNEL);
    /// Every manager in CHANNELS order ("cable" first).
    std::array<std::reference_wrapper<PlaybackManager>, 2> all() { return {cable_, network_}; }

private:
    PlaybackManager cable_;
    PlaybackManager network_;
};

}  // namespace zorvel::live
