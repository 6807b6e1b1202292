#include "media/audio/folder_settling.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace zorvel;
namespace fs = std::filesystem;

namespace {

// A clock that only moves when the wait sleeps, and lets the test change the folder at set times.
struct ScriptedClock {
    double now = 0;
    std::vector<std::pair<double, std::function<void()>>> events;

    media::SettleClock clock() {
        return {[this] { return now; },
                [this](double seconds) {
                    now += seconds;
                    for (auto& [at, fn] : events) {
                        if (fn && at <= now) std::exchange(fn, nullptr)();
                    }
                }};
    }
};

void append(const fs::path& file, std::size_t bytes) { std::ofstream(file, std::ios::app) << std::string(bytes, 'x'); }

}  // namespace

TEST(FolderSettling, SettlesOnlyOnceVisibleFilesStopGrowing) {
    test::TempDir dir("zorvel-settle");
    const fs::path course = dir / "course";
    ScriptedClock t;
    // Created late, then copied in over a few seconds; hidden files and subfolders never count.
    t.events = {{1.0, [&] { fs::create_directories(course / "sub"); }},
                {2.0, [&] { append(course / "01.mp3", 10); }},
                {4.0, [&] { append(course / "01.mp3", 10); }},
                {6.0, [&] { append(course / "02.mp3", 10); }},
                {7.0, [&] { append(course / ".partial", 10); }},
                {8.0, [&] { append(course / "sub" / "x.mp3", 10); }}};
    EXPECT_TRUE(media::wait_for_folder_to_stabilize(course, 3, 60, t.clock()));
    // Last visible growth at 6 s, then three equal checks one second apart.
    EXPECT_DOUBLE_EQ(t.now, 9.0);
}

TEST(FolderSettling, EmptyMissingOrEverGrowingFoldersTimeOut) {
    test::TempDir dir("zorvel-settle");
    fs::create_directories(dir / "empty");
    {
        ScriptedClock t;
        EXPECT_FALSE(media::wait_for_folder_to_stabilize(dir / "empty", 3, 30, t.clock()));
        EXPECT_GE(t.now, 30.0);
    }
    {
        ScriptedClock t;
        EXPECT_FALSE(media::wait_for_folder_to_stabilize(dir / "missing", 3, 30, t.clock()));
    }
    {
        ScriptedClock t;
        fs::create_directories(dir / "growing");
        auto clock = t.clock();
        auto sleep = clock.sleep;
        clock.sleep = [&](double s) {
            append(dir / "growing" / "a.mp3", 1);
            sleep(s);
        };
        EXPECT_FALSE(media::wait_for_folder_to_stabilize(dir / "growing", 3, 30, clock));
    }
}
