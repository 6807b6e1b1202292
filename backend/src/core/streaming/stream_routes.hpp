#pragma once
//! The six routes that stream library files by record id.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::core {

/// `settings` gives the library folders a streamed file must lie in; it outlives the routes.
void add_stream_routes(http::RouteGroup& group, const config::Settings& settings, std::shared_ptr<db::Engine> engine);

}  // namespace zorvel::core
