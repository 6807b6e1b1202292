#pragma once
//! One watched folder's handler: which entries it takes, how it waits for them to arrive, and
//! which import it runs on which pool, with the import job and the log lines of its kind.

#include "media/import_context.hpp"
#include "media/watched/settle_timers.hpp"
#include "platform/watch/folder_watcher.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

using PostWork = std::function<void(std::function<void()>)>;

/// Imports a settled entry; returns the id of the row the job points to.
using WatchedImport = std::function<std::optional<std::int64_t>(const ImportContext&, const std::filesystem::path&,
                                                                const std::string& job_id)>;

using NameMessage = std::string (*)(std::string_view name);
using FailureMessage = std::string (*)(std::string_view name, std::string_view error);

struct WatchKind {
    bool directories = false;                 // audio courses are folders, everything else files
    std::vector<std::string_view> extensions; // of files, lower-cased; folders take any name
    std::string job_kind;                     // "video", "background", "audio", "radio"
    /// Videos and backgrounds show their job ("En attente") while the file is still arriving;
    /// radio files and course folders get theirs once they have arrived.
    bool job_while_settling = false;
    PostWork pool;
    SizeReading (*measure)(const std::filesystem::path&) = &SizeReading::of_file;
    WatchedImport import;  // none: this build cannot import this kind
    std::function<std::string(std::string_view name)> detected;
    NameMessage launch = nullptr;
    FailureMessage failed = nullptr;
    /// With a job while settling: the job's error text; otherwise the error line logged.
    NameMessage not_settled = nullptr;
    NameMessage unavailable = nullptr;  // logged when `import` is none
};

/// What every handler shares.
struct WatchServices {
    const config::Settings& settings;
    std::shared_ptr<db::Engine> engine;
    ImportJobRegistry& jobs;
    MediaTools tools;
    /// Weak: the timers hold handlers in their waits; a queued import that must settle again
    /// after the watcher stopped finds them gone and leaves the entry where it is.
    std::weak_ptr<SettleTimers> timers;
};

class WatchHandler : public std::enable_shared_from_this<WatchHandler> {
public:
    WatchHandler(WatchKind kind, const WatchServices& services) : kind_(std::move(kind)), services_(services) {}

    /// On the watcher's thread: filters, logs and hands the entry to the settling timers.
    void on_event(const watch::FolderEvent& event);

    /// Whether the handler takes this entry (a visible file with one of its extensions, or a
    /// visible folder for the course handler).
    bool accepts(const watch::FolderEvent& event) const;

private:
    void take_up(const std::filesystem::path& path);
    void settle(const std::filesystem::path& path, const std::string& job_id);
    void settled(const std::filesystem::path& path, const std::string& job_id, std::uintmax_t size);
    void run(const std::filesystem::path& path, std::string job_id, std::uintmax_t size);
    std::string open_job(const std::filesystem::path& path);

    WatchKind kind_;
    WatchServices services_;
};

}  // namespace zorvel::media
