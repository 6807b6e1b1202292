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
/// The watched folders that cannot be watched at the moment (empty when all are).
using UnwatchedFolders = std::function<std::vector<std::string>()>;

/// The health answer: 200 "ok" when the database answers, 503 "degraded" otherwise. With a
/// watcher, `components` also tells whether every watched folder is watched ("watcher" "ok" or
/// "degraded", the folders concerned in "watcher_folders"); it never changes the status.
http::Response health(const std::shared_ptr<db::Engine>& engine, const ProcessLister& processes,
                      const UnwatchedFolders& unwatched = {});

/// Milliseconds since the Unix epoch, fractions dropped.
std::int64_t server_time_ms();

/// Adds both routes to the group of health, time and media streams.
void add_health_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine, ProcessLister processes,
                       UnwatchedFolders unwatched = {});

}  // namespace zorvel::core
