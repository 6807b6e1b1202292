/*
 * Tracks imports in memory, from queueing to a short-lived finished state. A map holds the jobs
 * and a vector of ids keeps their creation order; one mutex guards both, and they must change
 * together. Importers push partial updates, each of which renews the job's lifetime, and the
 * polling side takes copies that are turned into JSON after the lock is released. Expiry is judged
 * on access, and listing is what purges expired entries.
 */
#include "media/import_jobs.hpp"

#include "media/shown_paths.hpp"

#include "media/random_id.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

namespace zorvel::media {
namespace {

double wall_clock_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> STAGE_LABELS = {{
    {"queued", "En attente"},
    {"probing", "Analyse du fichier"},
    {"normalizing", "Réencodage"},
    {"copying", "Déplacement du fichier"},
    {"thumbnail", "Génération de la miniature"},
    {"extracting", "Extraction de l'archive"},
    {"saving", "Enregistrement"},
    {"done", "Terminé"},
    {"error", "Échec"},
}};

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// A linear search of the label table; an unlisted stage comes back unchanged.
std::string stage_label(std::string_view stage) {
    const auto it = std::find_if(STAGE_LABELS.begin(), STAGE_LABELS.end(),
                                 [&](const auto& entry) { return entry.first == stage; });
    return std::string(it != STAGE_LABELS.end() ? it->second : stage);
}

ImportJobRegistry::ImportJobRegistry() : ImportJobRegistry(wall_clock_seconds) {}

ImportJobRegistry::ImportJobRegistry(Clock clock) : clock_(std::move(clock)) {}

// The limit itself still counts as alive: a job last updated at 1000 is kept until 1300 once
// finished, or until 4600 while unfinished.
bool ImportJobRegistry::expired(const ImportJob& job, double now) const {
    return now - job.updated_at > (job.finished() ? DONE_TTL_SECONDS : ACTIVE_TTL_SECONDS);
}

std::string ImportJobRegistry::create_job(std::string kind, std::string filename, std::optional<std::string> title,
                                          std::string source) {
    ImportJob job;
    job.id = random_hex_id();
    job.kind = std::move(kind);
    job.source = std::move(source);
    job.filename = std::move(filename);
    job.title = std::move(title);
    job.stage = "queued";
    job.stage_label = stage_label(job.stage);
    job.created_at = job.updated_at = clock_();
    // Copied before the job is moved into the map, since the id is needed as key, as order entry
    // and as return value.
    std::string id = job.id;
    std::lock_guard lock(mutex_);
    order_.push_back(id);
    jobs_.emplace(id, std::move(job));
    return id;
}

void ImportJobRegistry::update_job(std::string_view job_id, const ImportJobUpdate& update) {
    if (job_id.empty()) {
        return;
    }
    const double now = clock_();
    std::lock_guard lock(mutex_);
    const auto it = jobs_.find(std::string(job_id));
    // Listing may not have purged an expired job yet; a late update must not bring it back to
    // life.
    if (it == jobs_.end() || expired(it->second, now)) {
        return;
    }
    ImportJob& job = it->second;
    if (update.stage) {
        // Runs before the new reading is merged, so an update carrying both a stage and a progress
        // keeps its progress. Repeating the current stage leaves the reading alone.
        if (*update.stage != job.stage) job.progress.reset();
        job.stage = *update.stage;
        job.stage_label = stage_label(job.stage);
    }
    if (update.progress) {
        job.progress = update.progress;
    }
    if (update.error) {
        // The job list is read by every page of the studio network: the error names the file,
        // never the folders it was in.
        job.error = without_server_paths(*update.error);
    }
    if (update.result_id) {
        job.result_id = update.result_id;
    }
    // Even an update with no fields set reaches this line and restarts the expiry countdown.
    job.updated_at = now;
}

// Being const, it hides an expired job without removing it.
std::optional<ImportJob> ImportJobRegistry::get_job(std::string_view job_id) const {
    const double now = clock_();
    std::lock_guard lock(mutex_);
    const auto it = jobs_.find(std::string(job_id));
    if (it == jobs_.end() || expired(it->second, now)) {
        return std::nullopt;
    }
    return it->second;
}

void ImportJobRegistry::forget_job(std::string_view job_id) {
    if (job_id.empty()) return;
    std::lock_guard lock(mutex_);
    // The order list is searched only when the map really held the job.
    if (jobs_.erase(std::string(job_id))) std::erase(order_, job_id);
}

std::vector<ListedImportJob> ImportJobRegistry::list_jobs() {
    const double now = clock_();
    std::vector<ListedImportJob> listing;
    {
        std::lock_guard lock(mutex_);
        // Drops the id and its job in one pass. Ids without a job go too, so the lookup by `at`
        // below finds every id that remains.
        std::erase_if(order_, [&](const std::string& id) {
            const auto it = jobs_.find(id);
            if (it == jobs_.end()) {
                return true;
            }
            if (expired(it->second, now)) {
                jobs_.erase(it);
                return true;
            }
            return false;
        });
        listing.reserve(order_.size());
        for (const auto& id : order_) {
            listing.push_back({jobs_.at(id), std::nullopt});
        }
    }
    // Works on the copies, outside the lock. Finished jobs take no number: a listing of done,
    // probing, queued gets none, 0, 1.
    int position = 0;
    for (auto& entry : listing) {
        if (!entry.job.finished()) {
            entry.queue_position = position++;
        }
    }
    return listing;
}

// Absent values are written as null, so each key is present in every job. The percentage is
// rounded to one decimal (42.37 gives 423.7, then 424, then 42.4) and the remaining time to whole
// seconds.
nlohmann::ordered_json to_json(const ListedImportJob& listed) {
    const ImportJob& job = listed.job;
    return {
        {"id", job.id},
        {"kind", job.kind},
        {"source", job.source},
        {"filename", job.filename},
        {"title", or_null(job.title)},
        {"stage", job.stage},
        {"stage_label", job.stage_label},
        {"error", or_null(job.error)},
        {"result_id", or_null(job.result_id)},
        {"created_at", job.created_at},
        {"updated_at", job.updated_at},
        {"queue_position", or_null(listed.queue_position)},
        {"progress", job.progress ? nlohmann::ordered_json(std::round(job.progress->percent * 10) / 10) : nullptr},
        {"eta_seconds", job.progress && job.progress->eta_seconds
                            ? nlohmann::ordered_json(std::round(*job.progress->eta_seconds))
                            : nullptr},
    };
}

nlohmann::ordered_json import_jobs_json(ImportJobRegistry& registry) {
    nlohmann::ordered_json body = nlohmann::ordered_json::array();
    for (const auto& listed : registry.list_jobs()) {
        body.push_back(to_json(listed));
    }
    return body;
}

// The outcome is recorded before the leftovers are removed, so a poller can see "done" while the
// clean-up is still running. A cleaning error is ignored and does not change the outcome.
void run_import_job(ImportJobRegistry& jobs, const std::string& job_id, std::string_view failure_line,
                    const std::function<std::optional<std::int64_t>()>& import,
                    const std::filesystem::path& leftovers) {
    try {
        const auto id = import();
        // When the import returns no id, the job still ends in "done" and its result id stays as
        // it was.
        jobs.update_job(job_id, {.stage = "done", .result_id = id});
    } catch (const std::exception& e) {
        // The log keeps the full message, folders included; the registry strips server paths from
        // the copy it stores.
        logging::get("zorvel.imports")->error("{} (job {}) : {}", failure_line, job_id, e.what());
        jobs.update_job(job_id, {.stage = "error", .error = std::string(e.what())});
    }
    std::error_code ignored;
    std::filesystem::remove_all(leftovers, ignored);
}

}  // namespace zorvel::media
