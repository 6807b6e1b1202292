#pragma once
//! The deferred action of a cinema channel after a schedule collided with it: shown, resumed or dismissed.

#include "core/db/engine.hpp"
#include "core/db/session.hpp"
#include "core/playback/channel.hpp"
#include "live/playback_manager.hpp"
#include "platform/http/router.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string_view>

namespace zorvel::live {

using ChannelManager = std::function<PlaybackManager&(core::Channel channel)>;

/// The answer of GET /api/playback/interrupted for the channel's newest row, or null. Members id,
/// cause, channel, interrupted_at, video_id, title, position_seconds, target_type, target_id.
nlohmann::ordered_json interrupted_state(db::Session& session, core::Channel channel);

/// GET and DELETE /api/playback/interrupted and POST .../resume, all on the worker pool; the resume drives
/// the channel's state found through `managers` on `loop`, which owns it.
void add_interrupted_playback_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine,
                                     boost::asio::any_io_executor loop, ChannelManager managers);

}  // namespace zorvel::live
