#include "live/playback_states.hpp"

namespace zorvel::live {

PlaybackStates::PlaybackStates(boost::asio::any_io_executor executor, Broadcast broadcast,
                               PlaybackSettings settings, PlaybackTiming timing)
    : cable_(std::string(CHANNELS[0]), executor, broadcast, settings, timing),
      network_(std::string(CHANNELS[1]), executor, broadcast, settings, timing) {}

PlaybackManager& PlaybackStates::get(std::string_view channel) {
    return channel == network_.channel() ? network_ : cable_;
}

}  // namespace zorvel::live
