#pragma once
//! `GET /api/playback/state`: a page's first render before its WebSocket is up.

#include "live/playback_states.hpp"
#include "platform/http/router.hpp"

namespace zorvel::live {

void add_playback_state_route(http::RouteGroup& group, PlaybackStates& states);

}  // namespace zorvel::live
