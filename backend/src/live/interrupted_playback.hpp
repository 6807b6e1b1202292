#pragma once
//! The deferred action of a cinema channel after a schedule collided with it: shown, resumed or dismissed.

#include "core/db/engine.hpp"
#include "core/db/session.hpp"
#include "live/playback_manager.hpp"
#include "platform/http/router.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace zorvel::live {

using ChannelManager = std::function<PlaybackManager&(std::string_view channel)>;

/// The answer of GET /api/playback/interrupted for the channel's newest row, or null. Members id,
/// cause, channel, interrupted_at, video_id, title, position_seconds, target_type, target_id.
nlohmann::ordered_json interrupted_state(db::Session& session, std::string_view channel);

/// GET and DELETE /api/playback/interrupted on the worker pool; POST .../resume on the event loop,
/// since it drives the channel's state found through `managers`.
void add_interrupted_playback_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine,
                                     ChannelManager managers);

}  // namespace zorvel::live
