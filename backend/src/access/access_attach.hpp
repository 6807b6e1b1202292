#pragma once
//! Access control's share of the service: the `/api/access` routes, and the load of the access file
//! before the server takes its first request.

#include "access/access_context.hpp"
#include "core/service/assembly.hpp"

#include <memory>

namespace zorvel::access {

/// Group access; start step load_access.
void attach_access(core::Assembly& assembly, std::shared_ptr<AccessContext> context);

}  // namespace zorvel::access
