#pragma once
//! `/api/health` (database probe and kiosk detection) and `/api/time`.

#include "core/db/engine.hpp"
#include "platform/http/router.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::core {

using ProcessLister = std::function<std::optional<std::vector<std::string>>()>;

/// The health answer: 200 "ok" when the database answers, 503 "degraded" otherwise.
http::Response health(const std::shared_ptr<db::Engine>& engine, const ProcessLister& processes);

/// Milliseconds since the Unix epoch, fractions dropped.
std::int64_t server_time_ms();

/// Adds both routes to the group of health, time and media streams.
void add_health_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine, ProcessLister processes);

}  // namespace zorvel::core
