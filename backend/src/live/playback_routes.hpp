#pragma once
//! `GET /api/playback/state`: a page's first render before its WebSocket is up.

#include "platform/http/router.hpp"

namespace zorvel::live {

void add_playback_state_route(http::RouteGroup& group);

}  // namespace zorvel::live
