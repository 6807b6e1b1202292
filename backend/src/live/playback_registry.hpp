#pragma once
//! The two cinema playback states of the service, created once at assembly and found by channel name.

#include "live/playback_manager.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace zorvel::live {

/// Creates one manager per channel of CHANNELS, all bound to `broadcast`, replacing any earlier set (whose
/// timers stop with them); answers them in CHANNELS order ("cable" first). Call on the event loop thread
/// or before the loop runs.
std::vector<std::shared_ptr<PlaybackManager>> init_playback_managers(boost::asio::any_io_executor executor,
                                                                     Broadcast broadcast,
                                                                     PlaybackSettings settings = {},
                                                                     PlaybackTiming timing = {});

/// The manager of `channel`; a name that is not a cinema channel selects "cable". Throws std::logic_error
/// "PlaybackManager non initialisé" before init_playback_managers.
PlaybackManager& get_playback_manager(std::string_view channel = DEFAULT_CHANNEL);

/// Every manager in CHANNELS order; throws like get_playback_manager before initialisation.
std::vector<std::shared_ptr<PlaybackManager>> get_all_playback_managers();

/// Destroys the managers. The service calls it before its event loop goes away, since their timers
/// belong to that loop; afterwards the getters throw again.
void reset_playback_managers();

}  // namespace zorvel::live
