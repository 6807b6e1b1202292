#pragma once
//! /api/logs: the activity journal and the technical log, browsed, downloaded and cleared.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::admin {

void add_log_routes(http::RouteGroup& group, const config::Settings& settings, std::shared_ptr<db::Engine> engine);

}  // namespace zorvel::admin
