#include "live/playback_states.hpp"

namespace zorvel::live {

PlaybackStates::PlaybackStates(boost::asio::any_io_executor executor, Broadcast broadcast,
                               PlaybackSettings settings, PlaybackTiming timing)
    : cable_(std::string(core::channel_name(core::Channel::cable)), executor, broadcast, settings, timing),
      network_(std::string(core::channel_name(core::Channel::network)), executor, broadcast, settings, timing) {}

PlaybackManager& PlaybackStates::get(std::string_view channel) {
    return channel == network_.channel() ? network_ : cable_;
}

}  // namespace zorvel::live
