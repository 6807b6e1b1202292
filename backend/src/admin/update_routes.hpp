#pragma once
//! /api/updates: the release check and, on the appliance, applying an update in place.

#include "admin/admin_context.hpp"
#include "admin/release_query.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::admin {

void add_update_routes(http::RouteGroup& group, std::shared_ptr<const AdminContext> context, ReleaseQuery query);

}  // namespace zorvel::admin
