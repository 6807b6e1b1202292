#pragma once
//! The one radio playback state of the service, created once at assembly and found from anywhere on the loop.

#include "radio/radio_manager.hpp"

#include <memory>

namespace zorvel::radio {

/// Creates the manager bound to `broadcast`, replacing any earlier one (whose loop stops with it), and
/// answers it. Call on the event loop thread or before the loop runs.
std::shared_ptr<RadioPlaybackManager> init_radio_manager(boost::asio::any_io_executor executor, Broadcast broadcast,
                                                         RadioSettings settings = {}, RadioTiming timing = {},
                                                         RandomSource random = {});

/// The manager; throws std::logic_error "RadioPlaybackManager non initialisé" before init_radio_manager.
RadioPlaybackManager& get_radio_manager();

/// Destroys the manager. The service calls it before its event loop goes away, since the position loop
/// belongs to that loop; afterwards get_radio_manager throws again.
void reset_radio_manager();

}  // namespace zorvel::radio
