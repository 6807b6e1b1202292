#pragma once
//! /api/settings: the settings, the storage and system gauges, the logo and the display outputs.

#include "admin/admin_context.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::admin {

inline constexpr std::uint64_t LOGO_MAX_BYTES = 10 * 1024 * 1024;

void add_settings_routes(http::RouteGroup& group, std::shared_ptr<const AdminContext> context);

}  // namespace zorvel::admin
