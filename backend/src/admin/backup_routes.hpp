#pragma once
//! /api/settings backup, restore, resets and uninstall.

#include "admin/admin_context.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::admin {

void add_backup_routes(http::RouteGroup& group, std::shared_ptr<const AdminContext> context);

}  // namespace zorvel::admin
