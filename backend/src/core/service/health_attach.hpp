#pragma once
//! The service's own group: health, time and the media streams.

#include "core/service/assembly.hpp"
#include "core/service/health_routes.hpp"

#include "core/config/settings.hpp"

namespace zorvel::core {

/// Group health: /api/health, /api/time and the byte-range streams of the library's files.
void attach_health(Assembly& assembly, const config::Settings& settings, std::shared_ptr<db::Engine> engine,
                   UnwatchedFolders unwatched);

}  // namespace zorvel::core
