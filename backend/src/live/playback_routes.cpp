#include "live/playback_routes.hpp"

#include "core/playback/channel.hpp"

namespace zorvel::live {

void add_playback_state_route(http::RouteGroup& group, PlaybackStates& states) {
    // Runs on the loop, which owns the states: the copy is consistent without any lock.
    group.get("/api/playback/state", [&states](http::Request& req) {
        const auto channel = core::cinema_channel_or_cable(req.query.get("channel").value_or(""));
        return http::Response::json(states.get(channel).snapshot());
    }, {.run_on = http::RunOn::loop});
}

}  // namespace zorvel::live
