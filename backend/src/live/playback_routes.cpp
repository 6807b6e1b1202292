#include "live/playback_routes.hpp"

#include "live/playback_registry.hpp"

namespace zorvel::live {

void add_playback_state_route(http::RouteGroup& group) {
    // Runs on the loop, which owns the states: the copy is consistent without any lock.
    group.get("/api/playback/state", [](http::Request& req) {
        const auto channel = req.query.get("channel").value_or("cable") == "network" ? "network" : "cable";
        return http::Response::json(get_playback_manager(channel).snapshot());
    }, {.run_on = http::RunOn::loop});
}

}  // namespace zorvel::live
