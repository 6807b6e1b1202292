#pragma once
//! The six routes that stream library files by record id.

#include "core/db/engine.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::core {

void add_stream_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine);

}  // namespace zorvel::core
