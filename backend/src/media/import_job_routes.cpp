// GET /api/import-jobs: the live queue of imports that the administration pages poll.
#include "media/library_routes.hpp"

namespace zorvel::media {

void add_import_job_routes(http::RouteGroup& group, ImportJobRegistry& jobs) {
    group.get("/api/import-jobs", [&jobs](http::Request&) { return http::Response::json(import_jobs_json(jobs)); });
}

}  // namespace zorvel::media
