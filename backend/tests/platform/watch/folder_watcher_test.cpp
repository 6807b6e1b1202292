// The folder watcher on real inotify: which entries it reports, and how a folder that goes away
// is reported and watched again once it is back.

#include "platform/watch/folder_watcher.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zorvel::watch {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Whatever the watcher's thread reports, awaited by the test with a generous limit.
template <typename T>
class Inbox {
public:
    // Called on the watcher's thread. The inner block releases the mutex before the notification,
    // so the woken test can take it at once.
    void push(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
    }
    // Hands out items in order of arrival, or nothing once the limit has passed. The condition is
    // tested before waiting, so an item pushed earlier is returned at once, and a limit of zero
    // only looks at what is already there.
    std::optional<T> next(std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return !items_.empty(); })) return std::nullopt;
        auto item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
};

// Member order matters: the watcher comes last and is destroyed first, while the inboxes its
// callbacks push into and the temporary folder still exist. The callbacks capture this, so a
// fixture must stay where it was built.
struct Fixture {
    test::TempDir temp{"zorvel-watch"};
    fs::path dir = temp.path() / "watched";
    Inbox<FolderEvent> events;
    Inbox<std::string> lost;  // "lost <reason>" and "back"
    std::unique_ptr<FolderWatcher> watcher;

    // With false the folder is left out, so that the watcher starts on a path that does not exist.
    explicit Fixture(bool create = true) {
        if (create) fs::create_directories(dir);
        watcher = std::make_unique<FolderWatcher>(FolderWatcherOptions{
            .retry_interval = std::chrono::milliseconds(50),
            .on_lost = [this](const UnwatchedFolder& f) { lost.push("lost " + f.reason); },
            .on_back = [this](const fs::path&) { lost.push("back"); }});
        // The folder is added before the start, so events are expected from the first change a
        // test makes.
        watcher->add(dir, [this](const FolderEvent& e) { events.push(e); });
        watcher->start();
    }
};

TEST(FolderWatcher, ReportsEntriesCreatedMovedInOrRenamedButNothingInsideSubfolders) {
    Fixture f;
    // Written beside the watched folder, inside the same temporary folder: its creation is not
    // reported, and the later rename is a true move into the watched one.
    const auto elsewhere = f.temp.path() / "staging.mp4";
    write_file(elsewhere, "moved");
    write_file(f.dir / "a.mp4", "created");
    fs::create_directory(f.dir / "course");
    write_file(f.dir / "course" / "01.mp3", "inside a subfolder: not reported");
    fs::rename(elsewhere, f.dir / "b.mp4");
    fs::rename(f.dir / "a.mp4", f.dir / "c.mp4");

    struct Expected {
        std::string name;
        bool is_directory, moved_in;
    };
    // Events are compared in the order of the operations above. A report for course/01.mp3 would
    // take the place of "b.mp4" and fail there. A rename within the folder counts as moved in,
    // under its new name.
    for (const auto& expected : std::vector<Expected>{
             {"a.mp4", false, false}, {"course", true, false}, {"b.mp4", false, true}, {"c.mp4", false, true}}) {
        const auto event = f.events.next();
        ASSERT_TRUE(event) << "no event for " << expected.name;
        EXPECT_EQ(event->path, f.dir / expected.name);
        EXPECT_EQ(event->is_directory, expected.is_directory) << expected.name;
        EXPECT_EQ(event->moved_in, expected.moved_in) << expected.name;
    }
    EXPECT_TRUE(f.watcher->unwatched().empty());
}

TEST(FolderWatcher, AFolderRemovedOrRenamedIsReportedOnceAndWatchedAgainWhenBack) {
    // The reason tells a removal from a rename, although the folder is missing from its path in
    // both cases.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> take_away;
        std::string reason;
    };
    for (const auto& c : std::vector<Case>{
             {"removed", [](const fs::path& d) { fs::remove_all(d); }, "lost dossier supprimé"},
             {"renamed", [](const fs::path& d) { fs::rename(d, d.parent_path() / "elsewhere"); },
              "lost dossier renommé ou déplacé"}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.take_away(f.dir);
        EXPECT_EQ(f.lost.next(), c.reason);
        // Stops the test if the list is empty, since the next line reads its first element.
        ASSERT_EQ(f.watcher->unwatched().size(), 1u);
        EXPECT_EQ(f.watcher->unwatched()[0].dir, f.dir);

        fs::create_directories(f.dir);
        // Waiting for "back" comes before writing the file, so that its creation falls in the time
        // the new folder is watched.
        EXPECT_EQ(f.lost.next(), "back");
        EXPECT_TRUE(f.watcher->unwatched().empty());
        write_file(f.dir / "after.mp4", "x");
        const auto event = f.events.next();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->path, f.dir / "after.mp4");
        // Later attempts at the 50 ms interval must not have added a second report for the same
        // loss.
        EXPECT_FALSE(f.lost.next(std::chrono::seconds(0))) << "one loss, one return";
    }
}

TEST(FolderWatcher, AFolderMissingAtStartIsReportedAndTakenUpOnceItExists) {
    Fixture f(false);
    EXPECT_EQ(f.lost.next(), "lost dossier introuvable");
    ASSERT_EQ(f.watcher->unwatched().size(), 1u);
    EXPECT_EQ(f.watcher->unwatched()[0].reason, "dossier introuvable");
    fs::create_directories(f.dir);
    // The folder was never watched before, yet its appearance is reported in the same way as a
    // return.
    EXPECT_EQ(f.lost.next(), "back");
    write_file(f.dir / "x.mkv", "x");
    ASSERT_TRUE(f.events.next());
}

TEST(FolderWatcher, StopEndsTheThreadAndNothingIsReportedAfterwards) {
    Fixture f;
    f.watcher->stop();
    // A stopped watcher lists no folder as unwatched, even though it no longer watches any.
    EXPECT_TRUE(f.watcher->unwatched().empty());
    write_file(f.dir / "late.mp4", "x");
    // Destroying the watcher after an explicit stop must work too. With it gone, nothing can push
    // any more, so the check below needs no waiting time.
    f.watcher.reset();
    EXPECT_FALSE(f.events.next(std::chrono::seconds(0)));
}

}  // namespace
}  // namespace zorvel::watch
