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

/// The cause of the row that marks, while it plays, the class a schedule launched on a channel, so
/// that a hard stop of the service can offer it again at the next start. It is no deferred action:
/// the routes below never show, resume or dismiss it, and a deferred action never replaces it.
inline constexpr std::string_view CAUSE_SCHEDULED_CLASS_PLAYING = "scheduled_class";
/// The cause of the offer made at start for such a class: a "schedule"-form row (video and position).
inline constexpr std::string_view CAUSE_SERVICE_INTERRUPTED = "service_interrupted";

/// The answer of GET /api/playback/interrupted for the channel's newest row, or null. Members id,
/// cause, channel, interrupted_at, video_id, title, position_seconds, target_type, target_id.
nlohmann::ordered_json interrupted_state(db::Session& session, core::Channel channel);

/// GET and DELETE /api/playback/interrupted and POST .../resume, all on the worker pool; the resume drives
/// the channel's state found through `managers` on `loop`, which owns it.
void add_interrupted_playback_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine,
                                     boost::asio::any_io_executor loop, ChannelManager managers);

}  // namespace zorvel::live
