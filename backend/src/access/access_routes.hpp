#pragma once
//! `/api/access`: turning access control on and off, logging in and out, typing the password again,
//! pairing phones and screens, and the paired devices.

#include "access/access_context.hpp"
#include "platform/http/router.hpp"

#include <memory>

namespace zorvel::access {

void add_access_routes(http::RouteGroup& group, std::shared_ptr<const AccessContext> context);

}  // namespace zorvel::access
