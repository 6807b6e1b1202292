/*
 * Runs a thread that sleeps in poll() on an inotify descriptor and an eventfd, hands new entries
 * to the folder's handler and retries folders it cannot watch. A folder passes between watched (wd
 * >= 0) and lost (wd < 0) through try_watch and lose, which also report the change. Folders must
 * be added before start, which makes the first attempts on the caller's thread; from then on the
 * watcher's thread alone changes them. stop wakes that thread through the eventfd and joins it.
 */
#include "folder_watcher.hpp"

#include "platform/logging/logging.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace zorvel::watch {

namespace fs = std::filesystem;

namespace {

auto log() { return logging::get("zorvel.watcher"); }

// Subfolders are not entered: an entry copied into a course subfolder raises nothing here.
constexpr std::uint32_t WATCH_MASK =
    IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;

std::string add_watch_reason(int error) {
    switch (error) {
        case ENOENT: return "dossier introuvable";
        case ENOTDIR: return "le chemin n'est pas un dossier";
        case EACCES: return "accès refusé";
        case ENOSPC: return "limite de surveillance du noyau atteinte (fs.inotify.max_user_watches)";
        case EMFILE: return "limite d'instances de surveillance du noyau atteinte (fs.inotify.max_user_instances)";
        default: return std::strerror(error);
    }
}

// Why the folder cannot be watched now, or nothing when it looks usable.
std::optional<std::string> unusable(const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return "dossier introuvable";
    if (!fs::is_directory(dir, ec)) return "le chemin n'est pas un dossier";
    if (::access(dir.c_str(), R_OK | X_OK) != 0) return "accès refusé";
    return std::nullopt;
}

}  // namespace

struct FolderWatcher::State {
    struct Folder {
        fs::path dir;
        Handler handler;
        int wd = -1;
        std::string reason;  // why it is not watched, when wd < 0
        bool reported = false;
    };

    FolderWatcherOptions options;
    std::vector<Folder> folders;
    mutable std::mutex mutex;  // guards wd, reason of the folders (read by unwatched())
    int inotify_fd = -1;
    int wake_fd = -1;
    std::thread thread;
    std::atomic<bool> running{false};

    // ~FolderWatcher calls stop() first, so the thread has ended and no poll or read still uses
    // these descriptors.
    ~State() {
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (wake_fd >= 0) ::close(wake_fd);
    }

    bool open_inotify(std::string& reason) {
        // One descriptor serves all folders. It is opened on the first attempt that needs it, and
        // after a failure each later try_watch asks the kernel again.
        if (inotify_fd >= 0) return true;
        inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_fd < 0) reason = add_watch_reason(errno);
        return inotify_fd >= 0;
    }

    // Tries to watch one folder; reports the first failure of a loss, and the return.
    void try_watch(Folder& folder) {
        std::string reason;
        int wd = -1;
        if (auto why = unusable(folder.dir)) {
            reason = *why;
        } else if (open_inotify(reason)) {
            wd = ::inotify_add_watch(inotify_fd, folder.dir.c_str(), WATCH_MASK);
            if (wd < 0) reason = add_watch_reason(errno);
        }
        // `reported` turns repeated attempts into single notices: three failures and then a
        // success give one on_lost and one on_back, while a folder watched at the first attempt
        // gives neither.
        bool back = false, lost = false;
        {
            std::lock_guard lock(mutex);
            folder.wd = wd;
            folder.reason = wd < 0 ? reason : std::string();
            back = wd >= 0 && folder.reported;
            lost = wd < 0 && !folder.reported;
            if (wd >= 0) folder.reported = false;
            if (lost) folder.reported = true;
        }
        // Called with the mutex released, so a callback may call unwatched(), which takes the same
        // mutex.
        if (lost && options.on_lost) options.on_lost({folder.dir, reason});
        if (back && options.on_back) options.on_back(folder.dir);
    }

    void lose(Folder& folder, std::string reason) {
        if (folder.wd >= 0) ::inotify_rm_watch(inotify_fd, folder.wd);  // still alive after a rename
        {
            std::lock_guard lock(mutex);
            // Removing the watch queues an IN_IGNORED event for the old number. With wd at -1,
            // folder_of no longer matches it, so the loss is not reported a second time.
            folder.wd = -1;
            folder.reason = reason;
            folder.reported = true;
        }
        if (options.on_lost) options.on_lost({folder.dir, std::move(reason)});
    }

    bool any_unwatched() const {
        std::lock_guard lock(mutex);
        for (const auto& f : folders)
            if (f.wd < 0) return true;
        return false;
    }

    Folder* folder_of(int wd) {
        // The test wd >= 0 keeps an event numbered -1 from matching a folder that is not watched.
        for (auto& f : folders)
            if (f.wd == wd && wd >= 0) return &f;
        return nullptr;
    }

    void deliver(Folder& folder, const inotify_event& event) {
        const std::uint32_t mask = event.mask;
        if (mask & (IN_DELETE_SELF | IN_IGNORED)) return lose(folder, "dossier supprimé");
        if (mask & IN_MOVE_SELF) return lose(folder, "dossier renommé ou déplacé");
        if (mask & IN_UNMOUNT) return lose(folder, "volume démonté");
        if (mask & IN_ATTRIB) {
            // Only the folder's own rights matter: an entry's attributes change while it is copied.
            if (event.len == 0 && ::access(folder.dir.c_str(), R_OK | X_OK) != 0) lose(folder, "accès refusé");
            return;
        }
        if (!(mask & (IN_CREATE | IN_MOVED_TO)) || event.len == 0) return;
        FolderEvent out{folder.dir / event.name, (mask & IN_ISDIR) != 0, (mask & IN_MOVED_TO) != 0};
        try {
            folder.handler(out);
        } catch (const std::exception& e) {
            log()->error("Événement du dossier surveillé {} non traité : {}", out.path.string(), e.what());
        }
    }

    void read_events() {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const auto n = ::read(inotify_fd, buffer, sizeof buffer);
            if (n <= 0) return;  // EAGAIN: everything read
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // Records vary in length: the name that follows the fixed part takes event->len
                // bytes, padding included, and is absent when len is 0.
                p += sizeof(inotify_event) + event->len;
                // An overflow belongs to no watch (its wd is -1), so it must be handled before the
                // lookup, which would drop it silently.
                if (event->mask & IN_Q_OVERFLOW) {
                    log()->warn("File d'événements du noyau saturée : des entrées des dossiers surveillés ont pu "
                                "être manquées");
                    continue;
                }
                if (auto* folder = folder_of(event->wd)) deliver(*folder, *event);
            }
        }
    }

    void run() {
        for (;;) {
            pollfd fds[2] = {{wake_fd, POLLIN, 0}, {inotify_fd, POLLIN, 0}};
            // Sleeps without limit while all folders are watched, so an idle watcher costs no
            // wake-ups; one lost folder is enough to bring in the retry interval.
            const int timeout = any_unwatched() ? static_cast<int>(options.retry_interval.count()) : -1;
            const int ready = ::poll(fds, inotify_fd >= 0 ? 2 : 1, timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                log()->error("Attente des événements des dossiers surveillés impossible : {}", std::strerror(errno));
                return;
            }
            if (fds[0].revents) return;
            if (inotify_fd >= 0 && fds[1].revents) read_events();
            // Runs after any wake-up, not just a timeout. A folder lost in read_events just above
            // is therefore tried at once: if another already stands at its path, on_lost is
            // followed directly by on_back.
            for (auto& folder : folders)
                if (folder.wd < 0) try_watch(folder);
        }
    }
};

FolderWatcher::FolderWatcher(FolderWatcherOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
}

FolderWatcher::~FolderWatcher() { stop(); }

void FolderWatcher::add(fs::path dir, Handler handler) { state_->folders.push_back({std::move(dir), std::move(handler)}); }

void FolderWatcher::start() {
    if (state_->thread.joinable()) return;
    state_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wake_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    for (auto& folder : state_->folders) state_->try_watch(folder);
    state_->running = true;
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

void FolderWatcher::stop() {
    if (!state_->thread.joinable()) return;
    // Nothing reads the eventfd, so it stays readable: the thread sees the request at its next
    // poll() even if it is busy in a handler now.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state_->wake_fd, &one, sizeof one);
    state_->thread.join();
    state_->running = false;
}

std::vector<UnwatchedFolder> FolderWatcher::unwatched() const {
    std::lock_guard lock(state_->mutex);
    std::vector<UnwatchedFolder> out;
    for (const auto& f : state_->folders)
        if (f.wd < 0 && state_->running) out.push_back({f.dir, f.reason});
    return out;
}

}  // namespace zorvel::watch
