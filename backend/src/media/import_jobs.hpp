#pragma once
//! The in-memory registry of import jobs that the administration pages poll.

#include "media/conversion_progress.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorvel::media {

inline constexpr double ACTIVE_TTL_SECONDS = 3600;  // unfinished job, from its last update
inline constexpr double DONE_TTL_SECONDS = 300;     // finished job ("done" or "error"), from its last update

/// The French label of a stage; a stage outside the known set is its own label.
std::string stage_label(std::string_view stage);

struct ImportJob {
    std::string id;
    std::string kind;    // "video", "background", "audio", "radio", "radio_announcement"
    std::string source;  // "upload" or "watched_folder"
    std::string filename;
    std::optional<std::string> title;
    std::string stage;
    std::string stage_label;
    std::optional<std::string> error;
    std::optional<std::int64_t> result_id;
    double created_at = 0;  // seconds since the Unix epoch
    double updated_at = 0;
    /// How far the conversion of the current stage is; none outside a conversion.
    std::optional<ConversionProgress> progress;

    bool finished() const { return stage == "done" || stage == "error"; }
};

/// One line of the listing: the job, and for an unfinished one the number of unfinished jobs
/// created before it (an estimate of its turn across both worker pools).
struct ListedImportJob {
    ImportJob job;
    std::optional<int> queue_position;
};

/// The fields an update merges into a job; absent fields are left as they are.
struct ImportJobUpdate {
    std::optional<std::string> stage = std::nullopt;
    std::optional<std::string> error = std::nullopt;
    std::optional<std::int64_t> result_id = std::nullopt;
    /// A new reading of the conversion. A change of stage drops the previous stage's reading.
    std::optional<ConversionProgress> progress = std::nullopt;
};

/// Written from request threads, both import pools and the folder watcher; every operation
/// holds the one lock and hands out copies only.
class ImportJobRegistry {
public:
    using Clock = std::function<double()>;  // seconds since the Unix epoch

    ImportJobRegistry();
    explicit ImportJobRegistry(Clock clock);

    /// Registers a job in stage "queued" and returns its id.
    std::string create_job(std::string kind, std::string filename, std::optional<std::string> title = std::nullopt,
                           std::string source = "upload");

    /// Merges `update` into the job. An empty id, an unknown job or an expired one is ignored,
    /// so importers run the same with and without a job.
    void update_job(std::string_view job_id, const ImportJobUpdate& update);

    std::optional<ImportJob> get_job(std::string_view job_id) const;

    /// Drops a job that turned out to have nothing to import (a dropped file moved away before
    /// its import); an empty or unknown id is ignored.
    void forget_job(std::string_view job_id);

    /// Purges expired jobs, then lists the others in creation order.
    std::vector<ListedImportJob> list_jobs();

private:
    bool expired(const ImportJob& job, double now) const;

    Clock clock_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, ImportJob> jobs_;
    std::vector<std::string> order_;
};

nlohmann::ordered_json to_json(const ListedImportJob& listed);

/// The body of GET /api/import-jobs: the listing as a JSON array.
nlohmann::ordered_json import_jobs_json(ImportJobRegistry& registry);

/// Runs an upload's import for its job, on the calling worker: ends the job in "done" with the row
/// id `import` returns, or in "error" with the failure's message (logged after `failure_line`), then
/// removes `leftovers` (what the upload spooled or extracted) either way. Never throws.
void run_import_job(ImportJobRegistry& jobs, const std::string& job_id, std::string_view failure_line,
                    const std::function<std::optional<std::int64_t>()>& import,
                    const std::filesystem::path& leftovers);

}  // namespace zorvel::media
