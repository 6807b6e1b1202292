/*
 * Carries a dropped entry from its folder event to its import, across three kinds of thread. The
 * watcher's thread filters the event, the timers' thread waits for the size to settle, and the
 * kind's pool runs the import. Just before importing, the entry is measured again and goes back to
 * the timers if it has changed. The job id travels along as an argument, and the queued lambdas
 * share ownership of the handler, which keeps it alive between steps.
 */
#include "media/watched/watch_handler.hpp"

#include "core/db/enums.hpp"
#include "media/file_names.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>

namespace zorvel::media {

namespace fs = std::filesystem;

namespace {
auto log() { return logging::get("zorvel.watcher"); }
std::string name_of(const fs::path& path) { return path.filename().string(); }
}  // namespace

bool WatchHandler::accepts(const watch::FolderEvent& event) const {
    if (event.is_directory != kind_.directories) return false;
    const auto name = name_of(event.path);
    if (name.empty() || name.starts_with(".")) return false;
    if (kind_.directories) return true;
    return std::ranges::find(kind_.extensions, lower_extension(name)) != kind_.extensions.end();
}

void WatchHandler::on_event(const watch::FolderEvent& event) {
    if (!accepts(event)) return;
    const auto name = name_of(event.path);
    log()->info(kind_.detected(name));
    // A kind without an import still logs what was dropped, but its entries go no further than
    // this.
    if (!kind_.import) {
        if (kind_.unavailable) log()->warn(kind_.unavailable(name));
        return;
    }
    // The first measurement reads the disk, so it is posted instead of holding up the watcher's
    // thread.
    if (auto timers = services_.timers.lock())
        timers->post([self = shared_from_this(), path = event.path] { self->take_up(path); });
}

// Runs once per entry that gets this far: in take_up for kinds that show their job while settling,
// otherwise in run, which tests for an empty id first.
std::string WatchHandler::open_job(const fs::path& path) {
    const auto name = name_of(path);
    auto id = services_.jobs.create_job(kind_.job_kind, name, std::nullopt, std::string(db::import_source::watched_folder));
    log()->info(kind_.launch(name));
    return id;
}

void WatchHandler::take_up(const fs::path& path) {
    // Gone already (renamed again, moved away): the event that named its new place covers it.
    if (kind_.measure(path).state == SizeReading::State::gone) return;
    // An empty id means that no job exists yet; a time-out is then reported in the log alone.
    settle(path, kind_.job_while_settling ? open_job(path) : std::string());
}

void WatchHandler::settle(const fs::path& path, const std::string& job_id) {
    auto timers = services_.timers.lock();
    if (!timers) return;
    timers->settle([measure = kind_.measure, path] { return measure(path); },
                            [self = shared_from_this(), path, job_id](SettleOutcome outcome, std::uintmax_t size) {
                                switch (outcome) {
                                    case SettleOutcome::settled: return self->settled(path, job_id, size);
                                    // A vanished entry is not a failure, so its job is dropped
                                    // instead of being marked as an error. The id can be empty
                                    // here.
                                    case SettleOutcome::gone: self->services_.jobs.forget_job(job_id); return;
                                    case SettleOutcome::timed_out: break;
                                }
                                const auto name = name_of(path);
                                if (job_id.empty()) {
                                    log()->error(self->kind_.not_settled(name));
                                    return;
                                }
                                const auto error = self->kind_.not_settled(name);
                                log()->error(self->kind_.failed(name, error));
                                self->services_.jobs.update_job(job_id, {.stage = "error", .error = error});
                            });
}

void WatchHandler::settled(const fs::path& path, const std::string& job_id, std::uintmax_t size) {
    // This runs on the timers' thread, where an import would hold up the other waits, so the work
    // is only handed to the pool.
    kind_.pool([self = shared_from_this(), path, job_id, size] { self->run(path, job_id, size); });
}

void WatchHandler::run(const fs::path& path, std::string job_id, std::uintmax_t size) {
    const auto now = kind_.measure(path);
    if (now.state == SizeReading::State::gone) {
        services_.jobs.forget_job(job_id);
        return;
    }
    // A copy that paused longer than the settling checks and went on while the entry waited for
    // its turn: wait for it again rather than import half a file.
    if (now.state != SizeReading::State::present || now.size != size) {
        // If 500 bytes had settled and 800 are found now, the entry starts a new wait with a
        // time-out of its own. It keeps its job id, so no second job is opened for it.
        if (auto timers = services_.timers.lock())
            timers->post([self = shared_from_this(), path, job_id] { self->settle(path, job_id); });
        return;
    }
    if (job_id.empty()) job_id = open_job(path);
    const auto name = name_of(path);
    ImportContext ctx{services_.settings, services_.engine, &services_.jobs, services_.tools};
    ctx.watched_file_settled = true;
    try {
        const auto id = kind_.import(ctx, path, job_id);
        services_.jobs.update_job(job_id, {.stage = "done", .result_id = id});
    } catch (const std::exception& e) {
        log()->error(kind_.failed(name, e.what()));
        services_.jobs.update_job(job_id, {.stage = "error", .error = std::string(e.what())});
    }
}

}  // namespace zorvel::media
