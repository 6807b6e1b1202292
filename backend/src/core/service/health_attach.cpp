/*
 * Fills the health group with the health and time routes, then with the stream routes, both on the
 * same database engine.
 */
#include "core/service/health_attach.hpp"

#include "core/service/kiosk_process.hpp"
#include "core/streaming/stream_routes.hpp"

namespace zorvel::core {

void attach_health(Assembly& assembly, const config::Settings& settings, std::shared_ptr<db::Engine> engine,
                   UnwatchedFolders unwatched) {
    auto& group = assembly.group("health");
    // Copies engine, because the next call moves it away.
    add_health_routes(group, engine, [] { return list_process_names(); }, std::move(unwatched));
    add_stream_routes(group, settings, std::move(engine));
}

}  // namespace zorvel::core
