// Expansion of schedules into occurrences: weekly rules in the local zone (Paris), overrides,
// window bounds, the per-schedule cap and the order of the result.

#include "scheduling/occurrences.hpp"
#include "scheduling/recurrence_rule.hpp"
#include "scheduling/schedule_fixture.hpp"

#include <gtest/gtest.h>

namespace zorvel::scheduling {
namespace {

using namespace testing;

// Passes the Paris zone explicitly, so the results do not hang on the zone of the machine.
class OccurrencesTest : public ScheduleDbTest {
protected:
    // Loads the records in the order of the ids, which matters because equal run times keep that
    // order. The session opened here is the one the expansion uses for overrides and titles.
    std::vector<Occurrence> expand(const std::vector<std::int64_t>& ids, Instant start, Instant end) {
        std::vector<ScheduleRecord> schedules;
        for (auto id : ids) schedules.push_back(schedule(id));
        db::Session s(engine);
        return expand_occurrences(s, schedules, start, end, paris());
    }
};

TEST_F(OccurrencesTest, WeeklyRunsCarryTheLocalOffsetOfTheirDateAcrossSpringForward) {
    const auto video = add_video("Pilates");
    const auto id = add_weekly("video", video, R"({"days_of_week": [0, 2], "time": "09:30"})");
    // Monday 2026-03-23 00:00 Paris, two weeks: the change to summer time falls on Sunday 29th.
    const auto list = expand({id}, utc(2026, 3, 22, 23, 0), utc(2026, 4, 5, 21, 59));
    ASSERT_EQ(list.size(), 4u);
    // The text holds the local time and the offset of that date, so 09:30 stays 09:30 while +01:00
    // turns into +02:00 after the 29th.
    EXPECT_EQ(list[0].run_at_text, "2026-03-23T09:30:00+01:00");
    EXPECT_EQ(list[1].run_at_text, "2026-03-25T09:30:00+01:00");
    EXPECT_EQ(list[2].run_at_text, "2026-03-30T09:30:00+02:00");
    EXPECT_EQ(list[3].run_at_text, "2026-04-01T09:30:00+02:00");
    const auto json = occurrence_json(list[0]);
    // Comparing the text fixes the order of the keys as well as the values, and shows that absent
    // override fields are written as null. The ids are 1 because the rows are the first in a fresh
    // database.
    EXPECT_EQ(json.dump(),
              R"({"schedule_id":1,"channel":"cable","schedule_type":"recurring","run_at":"2026-03-23T09:30:00+01:00",)"
              R"("target_type":"video","target_id":1,"title":"Pilates","program":"Cardio","is_override":false,)"
              R"("override_action":null,"override_id":null})");
}

TEST_F(OccurrencesTest, FallBackAndSpringForwardSundaysYieldOneRunEach) {
    const auto id = add_weekly("video", add_video("Yoga"), R"({"days_of_week": [6], "time": "02:30"})");
    auto spring = expand({id}, utc(2026, 3, 28), utc(2026, 3, 30));
    ASSERT_EQ(spring.size(), 1u);
    // 02:30 is skipped that night, so the run is placed at the jump, which reads 03:00 at +02:00.
    EXPECT_EQ(spring[0].run_at_text, "2026-03-29T03:00:00+02:00");
    auto autumn = expand({id}, utc(2026, 10, 24), utc(2026, 10, 26));
    // The window also contains the second 02:30, at 01:30 UTC, so a single result shows that only
    // the first pass, at 00:30 UTC, was taken.
    ASSERT_EQ(autumn.size(), 1u);
    EXPECT_EQ(autumn[0].run_at_text, "2026-10-25T02:30:00+02:00");
}

TEST_F(OccurrencesTest, WindowBoundsAreInclusive) {
    const auto id = add_weekly("video", add_video("Boxe"), R"({"days_of_week": [0, 2], "time": "09:30"})");
    // 07:30 UTC is 09:30 in Paris in summer, so both bounds fall exactly on a run.
    const auto monday = utc(2026, 6, 1, 7, 30), wednesday = utc(2026, 6, 3, 7, 30);
    EXPECT_EQ(expand({id}, monday, wednesday).size(), 2u);
    // Moving a bound inwards by one second drops the run that lay on it.
    EXPECT_EQ(expand({id}, monday + std::chrono::seconds(1), wednesday).size(), 1u);
    EXPECT_EQ(expand({id}, monday, wednesday - std::chrono::seconds(1)).size(), 1u);
}

TEST_F(OccurrencesTest, OverridesCancelOrReplaceTheirDayOnly) {
    const auto video = add_video("Zumba");
    const auto replacement = add_playlist("Soirée");
    const auto id = add_weekly("video", video, R"({"days_of_week": [0, 2, 4], "time": "18:00"})");
    const auto cancelled = add_override(id, "2026-06-03", "cancelled");
    const auto replaced = add_override(id, "2026-06-05", "replaced", "playlist", replacement);
    add_override(id, "2026-06-02", "cancelled");  // a Tuesday: the schedule does not run then
    const auto list = expand({id}, utc(2026, 6, 1), utc(2026, 6, 7));
    // The cancelled run stays in the list, marked as such, so Monday, Wednesday and Friday give
    // three entries. The override on Tuesday adds none, as overrides change runs and do not create
    // them.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].is_override);
    EXPECT_EQ(list[1].override_action, "cancelled");
    EXPECT_EQ(list[1].override_id, cancelled);
    // A cancelled run keeps the schedule's own target and title, so a reader can still see what
    // was called off.
    EXPECT_EQ(list[1].title.title, "Zumba");
    EXPECT_EQ(list[1].target_type, "video");
    EXPECT_EQ(list[2].override_action, "replaced");
    EXPECT_EQ(list[2].override_id, replaced);
    EXPECT_EQ(list[2].target_type, "playlist");
    EXPECT_EQ(list[2].target_id, replacement);
    EXPECT_EQ(list[2].title.title, "Soirée");
    // The replacement is a playlist, which has no program, and the original video's "Cardio" must
    // not leak through.
    EXPECT_EQ(list[2].title.program, std::nullopt);
}

TEST_F(OccurrencesTest, TheNewestOfTwoOverridesOfADayWins) {
    const auto id = add_weekly("video", add_video("Step"), R"({"days_of_week": [2], "time": "18:00"})");
    add_override(id, "2026-06-03", "replaced", "video", add_video("Autre"));
    // Both rows exist, since the fixture inserts without replacing an earlier one. The later row
    // decides, so the day reads as cancelled and not as replaced.
    const auto newest = add_override(id, "2026-06-03", "cancelled");
    const auto list = expand({id}, utc(2026, 6, 1), utc(2026, 6, 7));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].override_id, newest);
}

TEST_F(OccurrencesTest, OneTimeSchedulesAreUtcAndIgnoreOverrides) {
    const auto video = add_video("HIIT");
    const auto inside = add_once("video", video, utc(2026, 6, 2, 10, 0));
    const auto outside = add_once("video", video, utc(2026, 7, 2, 10, 0));
    // The override names the very day of the one-time run, so the unmarked result shows that
    // overrides are not looked at for this type.
    add_override(inside, "2026-06-02", "cancelled");
    const auto list = expand({inside, outside}, utc(2026, 6, 1), utc(2026, 6, 7));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].schedule_id, inside);
    // Written with +00:00, whereas a weekly run at that instant would read 12:00 at +02:00.
    EXPECT_EQ(list[0].run_at_text, "2026-06-02T10:00:00+00:00");
    EXPECT_FALSE(list[0].is_override);
}

TEST_F(OccurrencesTest, RunsAreSortedAndTiesKeepTheCallersOrder) {
    const auto video = add_video("Abdos");
    const auto late = add_weekly("video", video, R"({"days_of_week": [0], "time": "10:00"})");
    const auto first = add_weekly("video", video, R"({"days_of_week": [0], "time": "09:00"})");
    const auto twin = add_weekly("video", video, R"({"days_of_week": [0], "time": "09:00"})", "network");
    // The ids are passed as late, twin, first. The two runs at 09:00 come before the one at 10:00,
    // and between them twin leads although it was stored after first, so the tie follows the
    // argument order and not the id.
    auto list = expand({late, twin, first}, utc(2026, 6, 1), utc(2026, 6, 2));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].schedule_id, twin);
    EXPECT_EQ(list[1].schedule_id, first);
    EXPECT_EQ(list[2].schedule_id, late);
    EXPECT_EQ(list[0].channel, "network");
}

TEST_F(OccurrencesTest, ADailyScheduleStopsAtTheCapWhileOthersGoOn) {
    const auto video = add_video("Daily");
    const auto daily = add_weekly("video", video, R"({"days_of_week": [0, 1, 2, 3, 4, 5, 6], "time": "07:00"})");
    const auto once = add_once("video", video, utc(2029, 1, 1, 12, 0));
    // Four years hold 1,461 daily runs, more than the cap lets through.
    const auto list = expand({daily, once}, utc(2026, 1, 1), utc(2030, 1, 1));
    // The extra one is the one-time schedule of 2029: the cap counts per schedule, so a full daily
    // list does not push it out.
    EXPECT_EQ(list.size(), MAX_OCCURRENCES_PER_SCHEDULE + 1);
}

TEST_F(OccurrencesTest, ADeletedTargetLeavesNullTitles) {
    // No playlist has this id. The schedule still yields its run, with the title and program left
    // null.
    const auto id = add_weekly("playlist", 999, R"({"days_of_week": [0], "time": "10:00"})");
    const auto list = expand({id}, utc(2026, 6, 1), utc(2026, 6, 2));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title.title, std::nullopt);
    EXPECT_EQ(list[0].title.program, std::nullopt);
}

TEST_F(OccurrencesTest, AnUnreadableRuleFailsTheExpansion) {
    // In turn: no JSON at all, no days, no time, a time that is not one, and a day beyond 6.
    for (const char* rule : {"not json", R"({"time": "09:00"})", R"({"days_of_week": [0]})",
                             R"({"days_of_week": [0], "time": "nine"})", R"({"days_of_week": [9], "time": "09:00"})"}) {
        const auto id = add_weekly("video", 1, rule);
        // One bad rule fails the whole call instead of being left out, so a caller sees the error
        // and not a shorter list.
        EXPECT_ANY_THROW(expand({id}, utc(2026, 6, 1), utc(2026, 6, 8))) << rule;
    }
    // The bad rows are still in the table here, but only the schedules passed in are read, so an
    // empty list expands to nothing without an error.
    EXPECT_TRUE(expand({}, utc(2026, 6, 1), utc(2026, 6, 8)).empty());
}

TEST(RecurrenceRuleTest, TextFormAndTimeForms) {
    RecurrenceRule rule{{0, 4}, "09:30", std::nullopt, std::string("12:00")};
    // The stored form has a space after each colon and comma, a fixed order of keys, and no key
    // for a field that is not set.
    EXPECT_EQ(recurrence_rule_text(rule), R"({"days_of_week": [0, 4], "time": "09:30", "end_time": "12:00"})");
    rule.end_time.reset();
    rule.mode = "24_7";
    EXPECT_EQ(recurrence_rule_text(rule), R"({"days_of_week": [0, 4], "time": "09:30", "mode": "24_7"})");
    // Reading is looser than writing: the keys may come in another order and without spaces, and
    // "9:05" is kept as it was written.
    EXPECT_EQ(parse_recurrence_rule(std::string(R"({"time":"9:05","days_of_week":[1]})")).time, "9:05");
    EXPECT_EQ(read_hour_minute("9:05").hour, 9);
    for (const char* ok : {"00:00", "23:59", "09:30"}) EXPECT_TRUE(is_hhmm(ok)) << ok;
    // is_hhmm wants exactly two digits, a colon and two digits within the clock's range, so it
    // refuses "9:30" although read_hour_minute can read a one-digit hour.
    for (const char* bad : {"24:00", "9:30", "09:60", "0930", "09:3a", " 09:30", ""}) EXPECT_FALSE(is_hhmm(bad)) << bad;
    // A schedule can own two timer jobs, one for its start and one for its end, told apart by the
    // suffix.
    EXPECT_EQ(job_id(7), "schedule-7");
    EXPECT_EQ(job_id_end(7), "schedule-7-end");
}

TEST(ScheduleTimeTest, DateTimesWithAndWithoutOffset) {
    EXPECT_EQ(ensure_utc("2026-06-01 10:00:00.000000"), utc(2026, 6, 1, 10, 0));
    // An offset is applied, so 12:00 at +02:00 becomes 10:00 UTC; text without one is taken as UTC
    // already. Seconds may be missing, and a date alone means midnight.
    EXPECT_EQ(ensure_utc("2026-06-01T12:00:00+02:00"), utc(2026, 6, 1, 10, 0));
    EXPECT_EQ(ensure_utc("2026-06-01T10:00Z"), utc(2026, 6, 1, 10, 0));
    EXPECT_EQ(ensure_utc("2026-06-01"), utc(2026, 6, 1));
    // A day the calendar lacks, an hour past 23, a plain word and an incomplete offset give
    // nullopt, not an exception.
    for (const char* bad : {"2026-02-30T10:00:00", "2026-06-01T25:00", "demain", "2026-06-01T10:00+2"}) {
        EXPECT_EQ(ensure_utc(bad), std::nullopt) << bad;
    }
    // Five microseconds are written as a six-digit fraction, with leading zeros.
    EXPECT_EQ(iso_utc(utc(2026, 6, 1, 10, 0) + std::chrono::microseconds(5)), "2026-06-01T10:00:00.000005+00:00");
    EXPECT_EQ(iso_local(utc(2026, 1, 1, 10, 0), scheduler::locate_zone("America/New_York")), "2026-01-01T05:00:00-05:00");
}

}  // namespace
}  // namespace zorvel::scheduling
