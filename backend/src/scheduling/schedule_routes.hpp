#pragma once
//! The schedule API under /api/schedule: schedules, their overrides, the planning and the next class.

#include "core/db/engine.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::scheduling {

class ScheduleService;

/// Every route runs on the worker pool; create, update and delete then hand the change to the
/// schedule timer on the event loop, which owns it, and the others only read the clock and zone of
/// `service`.
void add_schedule_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine,
                         std::shared_ptr<ScheduleService> service);

}  // namespace zorvel::scheduling
