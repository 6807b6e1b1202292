/*
 * Sets up four watched folders, for videos, backgrounds, audio courses and radio files, and starts
 * and stops their watching as one unit. Each kind is a table of values that a WatchHandler
 * follows: what it accepts, how it measures, which pool and import it uses and what it logs.
 * Starting builds a Running object with the timers and the watcher, then adds one handler per
 * folder; stopping takes that object away and shuts it down. A mutex guards the pointer to it, so
 * starting, stopping and asking for unwatched folders may come from different threads.
 */
#include "media/watched/watched_folders.hpp"

#include "media/audio/course_importer.hpp"
#include "media/background_importer.hpp"
#include "media/file_names.hpp"
#include "media/library_messages.hpp"
#include "media/radio/radio_metadata.hpp"
#include "media/video_importer.hpp"
#include "media/watched/watched_messages.hpp"
#include "core/db/enums.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;
namespace msg = watched_messages;

namespace {

auto log() { return logging::get("zorvel.watcher"); }

std::string name_of(const fs::path& path) { return path.filename().string(); }

// The returned function owns the label, so it can be called long after the kind was built.
std::function<std::string(std::string_view)> detected_as(std::string label) {
    return [label = std::move(label)](std::string_view name) { return msg::file_detected(label, name); };
}

WatchKind video_kind(const PostWork& ffmpeg) {
    return {.directories = false,
            .extensions = {SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end()},
            .job_kind = "video",
            .job_while_settling = true,
            .pool = ffmpeg,
            .import = [](const ImportContext& ctx, const fs::path& path, const std::string& job) {
                // The import returns a whole record; the job needs only its id, wrapped because
                // other kinds may have no row to point to.
                return std::optional(import_video(ctx, path, name_of(path), db::import_source::watched_folder, job).id);
            },
            .detected = detected_as("Cours"),
            .launch = &msg::video_launch,
            .failed = &msg::video_failed,
            .not_settled = &library_messages::not_settled};
}

// Handled as videos are, on the same pool and with an early job; the accepted extensions, the
// import and the messages differ.
WatchKind background_kind(const PostWork& ffmpeg) {
    return {.directories = false,
            .extensions = {BACKGROUND_SUPPORTED_EXTENSIONS.begin(), BACKGROUND_SUPPORTED_EXTENSIONS.end()},
            .job_kind = "background",
            .job_while_settling = true,
            .pool = ffmpeg,
            .import = [](const ImportContext& ctx, const fs::path& path, const std::string& job) {
                return std::optional(
                    import_background(ctx, path, name_of(path), db::import_source::watched_folder, job).id);
            },
            .detected = detected_as("Fond animé"),
            .launch = &msg::background_launch,
            .failed = &msg::background_failed,
            .not_settled = &library_messages::not_settled};
}

// Folders are accepted under any visible name, hence no extensions. The size is the sum of the
// files directly inside, so a course counts as arrived when that sum stops changing. The job opens
// only then, as job_while_settling keeps its default of false.
WatchKind course_kind(const PostWork& io) {
    return {.directories = true,
            .job_kind = "audio",
            .pool = io,
            .measure = &SizeReading::of_folder,
            .import = [](const ImportContext& ctx, const fs::path& dir, const std::string& job) {
                return std::optional(import_audio_course_from_watched_folder(ctx, dir, job));
            },
            .detected = [](std::string_view name) { return msg::course_folder_detected(name); },
            .launch = &msg::course_launch,
            .failed = &msg::course_failed,
            .not_settled = &msg::course_not_settled};
}

// The import may be an empty function. It stays empty in the kind, and the handler then logs the
// "unavailable" message for a dropped file instead of queueing it.
WatchKind radio_kind(const PostWork& io, RadioFileImport import) {
    return {.directories = false,
            .extensions = {AUDIO_EXTENSIONS.begin(), AUDIO_EXTENSIONS.end()},
            .job_kind = "radio",
            .pool = io,
            .import = std::move(import),
            .detected = detected_as("Morceau radio"),
            .launch = &msg::radio_launch,
            .failed = &msg::radio_failed,
            .not_settled = &msg::radio_not_settled,
            .unavailable = &msg::radio_unavailable};
}

}  // namespace

// Holds what exists only between a start and a stop, so that each start begins with new timers and
// a new watcher.
struct WatchedFolders::Running {
    explicit Running(const WatchedFoldersDeps& deps)
        : timers(std::make_shared<SettleTimers>(deps.timing.settling)),
          watcher({.retry_interval = deps.timing.retry_interval,
                   .on_lost = [](const watch::UnwatchedFolder& f) {
                       log()->error(msg::folder_lost(f.dir.string(), f.reason));
                   },
                   .on_back = [](const fs::path& dir) { log()->info(msg::folder_back(dir.string())); }}) {}

    // Declared before the watcher and so destroyed after it: the timers outlast the source of new
    // events.
    std::shared_ptr<SettleTimers> timers;
    watch::FolderWatcher watcher;
};

WatchedFolders::WatchedFolders(WatchedFoldersDeps deps) : deps_(std::move(deps)) {}

WatchedFolders::~WatchedFolders() { stop_watcher(); }

void WatchedFolders::start_watcher() {
    std::lock_guard lock(mutex_);
    // A second start while running changes nothing; after a stop the pointer is empty and a new
    // start is possible.
    if (running_) return;
    running_ = std::make_unique<Running>(deps_);
    const WatchServices services{deps_.settings, deps_.engine, deps_.jobs, deps_.tools, running_->timers};
    const auto& s = deps_.settings;
    // Videos and backgrounds share the ffmpeg pool, courses and radio files the other one, so a
    // long conversion does not take a worker from the audio imports.
    const std::pair<std::string, WatchKind> folders[] = {
        {s.watch_dir, video_kind(deps_.run_on_ffmpeg)},
        {s.backgrounds_watch_dir, background_kind(deps_.run_on_ffmpeg)},
        {s.audio_watch_dir, course_kind(deps_.run_on_io)},
        {s.radio_watch_dir, radio_kind(deps_.run_on_io, deps_.import_radio_file)},
    };
    for (const auto& [dir, kind] : folders) {
        // An absolute path keeps naming the same folder even if the working directory changes
        // later.
        const auto path = fs::absolute(dir);
        std::error_code ec;
        // A folder that cannot be created is reported by the watcher like one removed later:
        // the service goes on with the other folders and takes this one up once it exists.
        fs::create_directories(path, ec);
        log()->info(msg::initialising(path.string()));
        // The handler has to be owned by a shared pointer, since it calls shared_from_this for its
        // queued steps. The callback below keeps it alive for as long as the watcher holds that
        // callback.
        auto handler = std::make_shared<WatchHandler>(kind, services);
        running_->watcher.add(path, [handler](const watch::FolderEvent& event) { handler->on_event(event); });
    }
    // Said once at the start, so that the missing import is known before a file is dropped; the
    // handler repeats it for each file.
    if (!deps_.import_radio_file) log()->warn(msg::radio_unavailable("tout fichier déposé"));
    // Started after the loop, so that the four folders are registered before events are delivered.
    running_->watcher.start();
}

void WatchedFolders::stop_watcher() {
    // The object is taken out under the lock but stopped outside it, so that waiting for its
    // threads does not block unwatched() or another start. Of two concurrent stops, the second
    // finds nothing and returns.
    std::unique_ptr<Running> running;
    {
        std::lock_guard lock(mutex_);
        running = std::move(running_);
    }
    if (!running) return;
    log()->info(msg::STOPPING);
    // The watcher goes first, so that no new event reaches timers that are already stopping.
    // Imports already handed to the pools are not cancelled here.
    running->watcher.stop();
    running->timers->stop();
}

std::vector<watch::UnwatchedFolder> WatchedFolders::unwatched() const {
    std::lock_guard lock(mutex_);
    // An empty list has two meanings: either no folder is reported as unwatched, or the watcher is
    // not running.
    return running_ ? running_->watcher.unwatched() : std::vector<watch::UnwatchedFolder>{};
}

}  // namespace zorvel::media
