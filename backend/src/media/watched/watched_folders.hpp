#pragma once
//! The four watched import folders (class videos, backgrounds, audio courses, radio music): the
//! watcher from start-up to shutdown, their handlers, and which folders cannot be watched.

#include "media/import_context.hpp"
#include "media/watched/watch_timing.hpp"
#include "media/watched/watch_handler.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zorvel::media {

/// Imports one settled radio file dropped into its folder; returns the id of the first track.
using RadioFileImport = WatchedImport;

struct WatchedFoldersDeps {
    const config::Settings& settings;
    std::shared_ptr<db::Engine> engine;
    ImportJobRegistry& jobs;
    PostWork run_on_ffmpeg;
    PostWork run_on_io;
    RadioFileImport import_radio_file;  // none: radio files are reported and left in their folder
    WatchTiming timing = {};
    MediaTools tools = {};
};

class WatchedFolders {
public:
    explicit WatchedFolders(WatchedFoldersDeps deps);
    ~WatchedFolders();

    /// Creates the folders if missing and watches them; a folder that cannot be created or
    /// watched is logged, reported by unwatched() and tried again, and the service goes on.
    void start_watcher();
    /// Stops watching and drops the waits in progress; imports already queued are not touched.
    void stop_watcher();

    /// The folders not watched at the moment, with the reason.
    std::vector<watch::UnwatchedFolder> unwatched() const;

private:
    struct Running;
    WatchedFoldersDeps deps_;
    std::unique_ptr<Running> running_;
    mutable std::mutex mutex_;  // guards running_ against health readers
};

}  // namespace zorvel::media
