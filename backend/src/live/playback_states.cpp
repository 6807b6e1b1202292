/*
 * Builds the cable and network managers from the same arguments and picks between them by channel,
 * with cable_ answering for every value other than network.
 */
#include "live/playback_states.hpp"

namespace zorvel::live {

PlaybackStates::PlaybackStates(boost::asio::any_io_executor executor, Broadcast broadcast,
                               PlaybackSettings settings, PlaybackTiming timing)
    : cable_(core::Channel::cable, executor, broadcast, settings, timing),
      network_(core::Channel::network, executor, broadcast, settings, timing) {}

PlaybackManager& PlaybackStates::get(core::Channel channel) {
    return channel == core::Channel::network ? network_ : cable_;
}

}  // namespace zorvel::live
