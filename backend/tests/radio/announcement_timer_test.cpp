// Which time-based announcement rule is due, from the timer's memory, on instants given by the test.
#include "platform/scheduler/local_zone.hpp"
#include "platform/scheduler/time_zone.hpp"
#include "radio/announcement_timer.hpp"

#include <gtest/gtest.h>

namespace zorvel::radio {
namespace {

TimedRule every(std::int64_t id, std::optional<std::int64_t> minutes) { return {id, "every_x_minutes", minutes, {}}; }
TimedRule fixed(std::int64_t id, std::optional<std::string> times) { return {id, "fixed_times", {}, std::move(times)}; }
LocalMinute at(const std::string& day, const std::string& hhmm) { return {hhmm, day + " " + hhmm}; }

TEST(DueRules, IntervalsStartAtFirstSightingAndAfterEachFiring) {
    DueRuleMemory memory;
    const std::vector<TimedRule> rules = {every(1, 15)};
    const auto noon = at("2026-12-15", "12:00");
    struct Step {
        double m;
        bool due;
    };
    for (const auto& step : {Step{100, false}, Step{999, false}, Step{1000, true}, Step{1010, false},
                             Step{1899, false}, Step{1900, true}}) {
        EXPECT_EQ(memory.take_due_rule(rules, step.m, noon).has_value(), step.due) << step.m;
    }
    // A rule that was left out (disabled) keeps its entry: enabled again late, it fires at once.
    EXPECT_FALSE(memory.take_due_rule({}, 5000, noon));
    EXPECT_EQ(memory.take_due_rule(rules, 5000, noon), 1);
    // A null interval counts as 0: due at every check once seen.
    DueRuleMemory zero;
    EXPECT_EQ(zero.take_due_rule({every(2, std::nullopt)}, 0, noon), 2);
    EXPECT_EQ(zero.take_due_rule({every(2, std::nullopt)}, 0, noon), 2);
}

TEST(DueRules, FixedTimesFireOncePerLocalDateAndMinute) {
    DueRuleMemory memory;
    const std::vector<TimedRule> rules = {fixed(1, R"(["09:00", "09:30"])")};
    struct Step {
        LocalMinute minute;
        bool due;
    };
    for (const auto& step : {Step{at("2026-12-15", "09:29"), false}, Step{at("2026-12-15", "09:30"), true},
                             Step{at("2026-12-15", "09:30"), false}, Step{at("2026-12-15", "09:31"), false},
                             Step{at("2026-12-16", "09:00"), true}, Step{at("2026-12-16", "09:30"), true}}) {
        EXPECT_EQ(memory.take_due_rule(rules, 0, step.minute).has_value(), step.due) << step.minute.key;
    }
    EXPECT_FALSE(memory.take_due_rule({fixed(2, std::nullopt)}, 0, at("2026-12-16", "09:30")));
}

TEST(DueRules, FirstDueRuleWinsAndLaterOnesAreNotLookedAt) {
    DueRuleMemory memory;
    const auto minute = at("2026-12-15", "09:30");
    const std::vector<TimedRule> rules = {fixed(1, R"(["09:30"])"), every(2, 1), fixed(3, R"(["09:30"])")};
    EXPECT_EQ(memory.take_due_rule(rules, 0, minute), 1);
    // Rule 2 was not seen at 0: its first sighting is now, so it waits a full minute from here.
    EXPECT_EQ(memory.take_due_rule(rules, 30, minute), 3);
    EXPECT_FALSE(memory.take_due_rule(rules, 60, minute));
    EXPECT_EQ(memory.take_due_rule(rules, 90, minute), 2);
}

TEST(DueRules, UnreadableTimesAbandonTheCheckButKeepEarlierEntries) {
    DueRuleMemory memory;
    const auto minute = at("2026-12-15", "09:30");
    EXPECT_THROW(memory.take_due_rule({every(1, 1), fixed(2, "not json")}, 0, minute), std::exception);
    EXPECT_EQ(memory.take_due_rule({every(1, 1)}, 60, minute), 1);  // first seen at 0 despite the failure
}

TEST(DueRules, LocalMinuteInTheZone) {
    using namespace std::chrono;
    const scheduler::Instant instant{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + hours{8} + minutes{30} + seconds{59}};
    const auto paris = local_minute(instant, scheduler::locate_zone("Europe/Paris"));
    EXPECT_EQ(paris.hhmm, "09:30");
    EXPECT_EQ(paris.key, "2026-12-15 09:30");
    EXPECT_EQ(local_minute(instant, scheduler::locate_zone("America/New_York")).key, "2026-12-15 03:30");
}

}  // namespace
}  // namespace zorvel::radio
