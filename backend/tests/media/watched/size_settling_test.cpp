// When a dropped entry counts as arrived, reading by reading.

#include "media/watched/size_settling.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace zorvel::media {
namespace {

using namespace std::chrono_literals;
using State = SizeReading::State;

// Only a present reading has a size that matters; the two constants below leave it at its default.
SizeReading present(std::uintmax_t size) { return {State::present, size}; }
const SizeReading unreadable{State::unreadable};
const SizeReading gone{State::gone};

TEST(SizeSettling, OutcomeAndWaitsReadingByReading) {
    struct Case {
        std::string name;
        std::vector<SizeReading> readings;
        // Empty means that the entry is still arriving, and then last_wait is checked instead.
        std::optional<SettleOutcome> outcome;        // after the last reading
        std::chrono::milliseconds last_wait = 0ms;   // when no outcome
    };
    const SettlingRules rules{.stable_checks = 3, .interval = 1000ms, .unreadable_retry = 500ms, .timeout = 300s};
    // The first reading only sets the size to compare with. For 5, 5, 5, 5 the count goes 0, 1, 2,
    // 3 and settles; for 5, 5, 5, 9, 9 the 9 puts it back to 0 and the last reading makes it 1. An
    // unreadable reading leaves the count as it was.
    for (const auto& c : std::vector<Case>{
             {"complete file: one reading, then three equal ones", {present(5), present(5), present(5), present(5)},
              SettleOutcome::settled},
             {"two equal readings are not enough", {present(5), present(5), present(5)}, std::nullopt, 1000ms},
             {"growth starts the count again", {present(5), present(5), present(5), present(9), present(9)},
              std::nullopt, 1000ms},
             {"an empty file never settles", {present(0), present(0), present(0), present(0), present(0)},
              std::nullopt, 1000ms},
             {"an unreadable size is read again sooner", {present(5), unreadable}, std::nullopt, 500ms},
             {"unreadable readings do not break the count",
              {present(5), present(5), unreadable, present(5), present(5)}, SettleOutcome::settled},
             {"gone at the first reading", {gone}, SettleOutcome::gone},
             {"gone while arriving (renamed or moved away)", {present(5), present(6), gone}, SettleOutcome::gone},
         }) {
        SCOPED_TRACE(c.name);
        SizeSettling settling(rules);
        SizeSettling::Next next;
        // Only the answer to the last reading is kept. The elapsed time stays at 1s, far from the
        // 300s limit, so no row can time out.
        for (const auto& reading : c.readings) next = settling.feed(reading, 1s);
        EXPECT_EQ(next.outcome, c.outcome);
        if (!c.outcome) EXPECT_EQ(next.wait, c.last_wait);
    }
}

TEST(SizeSettling, TimesOutOnceTheLimitHasPassedWhateverTheReading) {
    const SettlingRules rules{.timeout = 10s};
    SizeSettling settling(rules);
    // One millisecond under the limit is still waiting, while exactly 10s has timed out.
    EXPECT_FALSE(settling.feed(present(1), 9999ms).outcome);
    EXPECT_EQ(settling.feed(present(1), 10s).outcome, SettleOutcome::timed_out);
    SizeSettling other(rules);
    // The limit is looked at before the reading: past it, even a vanished entry counts as timed
    // out and not as gone.
    EXPECT_EQ(other.feed(gone, 11s).outcome, SettleOutcome::timed_out);
}

TEST(SizeReading, FolderSumsItsVisibleFilesOnly) {
    test::TempDir temp("zorvel-settle");
    const auto dir = temp.path() / "course";
    EXPECT_EQ(SizeReading::of_folder(dir).state, State::gone);
    std::filesystem::create_directories(dir / "nested");
    // A folder holding only a subfolder is present with size 0, and a size of 0 does not settle,
    // so a course folder can be created first and filled later.
    EXPECT_EQ(SizeReading::of_folder(dir).state, State::present);
    EXPECT_EQ(SizeReading::of_folder(dir).size, 0u);
    test::write_file(dir / "01.mp3", "12345");
    test::write_file(dir / "cover.jpg", "123");
    test::write_file(dir / ".DS_Store", "hidden and ignored");
    test::write_file(dir / "nested" / "02.mp3", "not directly inside");
    // 5 bytes of 01.mp3 plus 3 of cover.jpg; the hidden file and the nested one add nothing.
    EXPECT_EQ(SizeReading::of_folder(dir).size, 8u);
    EXPECT_EQ(SizeReading::of_file(dir / "01.mp3").size, 5u);
    EXPECT_EQ(SizeReading::of_file(dir / "missing.mp3").state, State::gone);
}

}  // namespace
}  // namespace zorvel::media
