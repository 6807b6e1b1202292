#pragma once
//! Watches a few folders (not their subfolders) for entries created in them or moved into them,
//! on a thread of its own that only reports what it sees. A folder that cannot be watched (gone,
//! renamed, unreadable, kernel limits) is reported and tried again until it can be.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvel::watch {

/// One entry that appeared directly inside a watched folder.
struct FolderEvent {
    std::filesystem::path path;
    bool is_directory = false;
    bool moved_in = false;  // renamed inside the folder or moved into it; otherwise created there
};

/// A folder not watched at the moment, and why.
struct UnwatchedFolder {
    std::filesystem::path dir;
    std::string reason;
};

struct FolderWatcherOptions {
    /// How often a folder that cannot be watched is tried again.
    std::chrono::milliseconds retry_interval{5000};
    /// Called when a folder stops being watched (or cannot be watched at start), once per loss.
    std::function<void(const UnwatchedFolder&)> on_lost;
    /// Called when a lost folder is watched again.
    std::function<void(const std::filesystem::path&)> on_back;
};

class FolderWatcher {
public:
    using Handler = std::function<void(const FolderEvent&)>;

    explicit FolderWatcher(FolderWatcherOptions options = {});
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    /// Before start: hands the events of `dir` to `handler`, on the watcher's thread.
    void add(std::filesystem::path dir, Handler handler);
    /// Watches every folder added (those that cannot be watched are reported and retried) and
    /// starts the thread. Events that happen after start returns are seen.
    void start();
    /// Ends the thread and waits for it; no handler runs after it returns.
    void stop();

    /// The folders not watched at the moment; safe from any thread.
    std::vector<UnwatchedFolder> unwatched() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zorvel::watch
