#pragma once
//! What an importer needs from the service: settings, database, the job registry and the tools.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "media/import_jobs.hpp"
#include "media/media_tools.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zorvel::media {

struct ImportContext {
    const config::Settings& settings;
    std::shared_ptr<db::Engine> engine;
    ImportJobRegistry* jobs = nullptr;  // none: progress is not reported
    MediaTools tools = {};
    int settle_stable_secs = 3;          // a watched file must keep its size this many checks
    double settle_timeout_secs = 300;
    /// The folder watcher has already waited for the dropped file on its timers.
    bool watched_file_settled = false;

    /// Moves the job to `stage`; nothing without a registry or a job id.
    void report(std::string_view job_id, std::string stage) const {
        if (jobs) jobs->update_job(job_id, {.stage = std::move(stage)});
    }
};

}  // namespace zorvel::media
