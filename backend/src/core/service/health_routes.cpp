/*
 * Builds the health answer from a database probe, the process list and, when given, the list of
 * unwatched folders, and registers the routes that serve it and the clock. The sources are read
 * afresh on each request, so nothing is cached between two answers.
 */
#include "core/service/health_routes.hpp"

#include "core/db/session.hpp"
#include "core/service/kiosk_process.hpp"
#include "platform/logging/logging.hpp"

#include <chrono>

namespace zorvel::core {

http::Response health(const std::shared_ptr<db::Engine>& engine, const ProcessLister& processes,
                      const UnwatchedFolders& unwatched) {
    std::string database = "ok";
    // Opening the session is inside the try as well, so a failure there counts as a database that
    // is down.
    try {
        db::Session session(engine);
        db::probe(session);
    } catch (const std::exception& e) {
        database = "down";
        logging::get("zorvel.health")->warn("Sonde de la base de données en échec : {}", e.what());
    }
    const bool healthy = database == "ok";
    http::ordered_json body;
    body["status"] = healthy ? "ok" : "degraded";
    body["components"] = {{"database", database}, {"kiosk", kiosk_process_status(processes())}};
    // An empty function means there is no watcher, and the key is then left out rather than
    // reported as "ok".
    if (unwatched) {
        const auto folders = unwatched();
        body["components"]["watcher"] = folders.empty() ? "ok" : "degraded";
        if (!folders.empty()) body["components"]["watcher_folders"] = folders;
    }
    return http::Response::json(healthy ? 200 : 503, body);
}

std::int64_t server_time_ms() {
    using namespace std::chrono;
    // Reads the wall clock, so the value can jump when the system time is set.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void add_health_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine, ProcessLister processes,
                       UnwatchedFolders unwatched) {
    // On a worker: the database check must never hold the loop, least of all while the database is busy.
    group.get("/api/health", [engine, processes, unwatched](http::Request&) {
        return health(engine, processes, unwatched);
    });
    group.get("/api/time", [](http::Request&) {
        return http::Response::json(http::ordered_json{{"server_ts", server_time_ms()}});
    });
}

}  // namespace zorvel::core
