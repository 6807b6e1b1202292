// The job timer and its triggers: weekly wall-clock times across daylight-saving changes, one-shot
// triggers, replacement by name, and the grace time of late runs under a hand-driven clock; the
// wall-clock alarm the timer sleeps on with the system clock.

#include "platform/scheduler/job_timer.hpp"
#include "platform/scheduler/local_zone.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include "platform/scheduler/time_zone.hpp"
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::scheduler {
namespace {

using namespace std::chrono_literals;

// Day numbers in these tests count from 0 for Monday to 6 for Sunday, and trigger hours are
// wall-clock hours in this zone, while the expected instants are written in UTC.
const TimeZone* paris() { return locate_zone("Europe/Paris"); }

/// A UTC instant from its calendar fields.
Instant utc(int y, unsigned m, unsigned d, int h, int mi, int s = 0) {
    return Instant(std::chrono::sys_days(std::chrono::year(y) / m / d) + std::chrono::hours(h) +
                   std::chrono::minutes(mi) + std::chrono::seconds(s));
}

// Walks a trigger forward: first_at_or_after gives the first instant, then next_after is asked
// from the instant just collected. The loop ends at count or when the trigger returns nullopt, so
// a weekly trigger needs the count to stop.
std::vector<Instant> fire_times(const Trigger& trigger, Instant from, int count) {
    std::vector<Instant> out;
    for (auto t = trigger.first_at_or_after(from); t && static_cast<int>(out.size()) < count;
         t = trigger.next_after(*t)) {
        out.push_back(*t);
    }
    return out;
}

TEST(WeeklyTriggerTest, FiresAtTheLocalWallClockTimeWithTheOffsetOfEachDate) {
    // Monday and Wednesday 09:30 in Paris; 2026-03-23 is a Monday, summer time starts Sunday 29th.
    WeeklyTrigger trigger({0, 2}, 9, 30, paris());
    // 23:00 UTC on Sunday 22 March is already Monday 00:00 in Paris, so Monday's own run is the
    // first one found.
    const auto times = fire_times(trigger, utc(2026, 3, 22, 23, 0), 4);
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], utc(2026, 3, 23, 8, 30));  // +01:00
    EXPECT_EQ(times[1], utc(2026, 3, 25, 8, 30));
    // The wall-clock time stays at 09:30 while the UTC instant moves: 09:30 at +01:00 is 08:30
    // UTC, and 09:30 at +02:00 is 07:30 UTC.
    EXPECT_EQ(times[2], utc(2026, 3, 30, 7, 30));  // +02:00 after the change
    EXPECT_EQ(times[3], utc(2026, 4, 1, 7, 30));
}

TEST(WeeklyTriggerTest, DaylightSavingDaysFireOnce) {
    // On 29 March 02:30 does not exist, so the run moves to the jump itself, 03:00 at +02:00, or
    // 01:00 UTC; a week later 02:30 is back at 00:30 UTC. On 25 October 02:30 comes at 00:30 UTC
    // and again at 01:30 UTC, and the second is passed over in favour of 1 November.
    struct Case {
        const char* name;
        int hour, minute;
        Instant from;
        // Two runs are expected per case, so the second shows that the trigger goes on to the
        // following Sunday instead of firing twice on the day of the change.
        std::vector<Instant> expected;
    };
    // Sundays: 2026-03-29 (02:00 -> 03:00) and 2026-10-25 (03:00 -> 02:00) in Paris.
    const std::vector<Case> cases = {
        {"skipped time runs when the clocks jump", 2, 30, utc(2026, 3, 28, 0, 0),
         {utc(2026, 3, 29, 1, 0), utc(2026, 4, 5, 0, 30)}},
        {"time just before the gap is untouched", 1, 59, utc(2026, 3, 28, 0, 0),
         {utc(2026, 3, 29, 0, 59), utc(2026, 4, 4, 23, 59)}},
        {"repeated time runs at its first occurrence only", 2, 30, utc(2026, 10, 24, 0, 0),
         {utc(2026, 10, 25, 0, 30), utc(2026, 11, 1, 1, 30)}},
        {"time after the repeated hour uses winter time", 3, 0, utc(2026, 10, 24, 0, 0),
         {utc(2026, 10, 25, 2, 0), utc(2026, 11, 1, 2, 0)}},
    };
    for (const auto& c : cases) {
        WeeklyTrigger trigger({6}, c.hour, c.minute, paris());
        EXPECT_EQ(fire_times(trigger, c.from, 2), c.expected) << c.name;
    }
}

TEST(WeeklyTriggerTest, StartIsInclusiveAndNextIsStrictlyLater) {
    WeeklyTrigger trigger({0, 1, 2, 3, 4, 5, 6}, 0, 0, paris());
    // The trigger runs on all seven days, so the next midnight is 24 hours later; no clock change
    // falls between these two dates.
    const auto midnight = utc(2026, 6, 9, 22, 0);  // 00:00 on the 10th in Paris
    EXPECT_EQ(trigger.first_at_or_after(midnight), midnight);
    // next_after has to be strictly later: if it returned its own argument, a caller stepping from
    // run to run, as fire_times does, would never move on.
    EXPECT_EQ(trigger.next_after(midnight), midnight + 24h);
}

TEST(WeeklyTriggerTest, RefusesValuesOutsideTheClockAndTheWeek) {
    // Each line breaks one limit by a single step while the other values stay valid: days run from
    // 0 to 6, hours from 0 to 23 and minutes from 0 to 59.
    EXPECT_THROW(WeeklyTrigger({7}, 9, 0, paris()), std::invalid_argument);
    EXPECT_THROW(WeeklyTrigger({-1}, 9, 0, paris()), std::invalid_argument);
    EXPECT_THROW(WeeklyTrigger({0}, 24, 0, paris()), std::invalid_argument);
    EXPECT_THROW(WeeklyTrigger({0}, 9, 60, paris()), std::invalid_argument);
}

TEST(OneShotTriggerTest, FiresOnceAtItsInstant) {
    OneShotTrigger trigger(utc(2026, 1, 1, 10, 0));
    EXPECT_EQ(trigger.first_at_or_after(utc(2026, 1, 1, 9, 0)), utc(2026, 1, 1, 10, 0));
    // The instant itself still counts as not yet passed. With the nullopt of next_after this makes
    // exactly one run.
    EXPECT_EQ(trigger.first_at_or_after(utc(2026, 1, 1, 10, 0)), utc(2026, 1, 1, 10, 0));
    EXPECT_EQ(trigger.next_after(utc(2026, 1, 1, 10, 0)), std::nullopt);
}

TEST(LocalZoneTest, TzNamesTheZoneAndAnUnknownNameFallsBackToTheSystemZone) {
    EXPECT_EQ(resolve_zone(std::string("Europe/Paris"))->name(), "Europe/Paris");
    // The leading colon that a TZ value may carry is dropped before the lookup.
    EXPECT_EQ(resolve_zone(std::string(":America/New_York"))->name(), "America/New_York");
    // This compares zone pointers, not names, so the fallback has to hand out the same object as
    // system_zone(). An absent TZ takes the same path.
    EXPECT_EQ(resolve_zone(std::string("Nowhere/Atlantis")), system_zone());
    EXPECT_EQ(resolve_zone(std::nullopt), system_zone());
}

// Time stands still here unless a test moves it: the timer reads the manual clock, and its
// handlers run only while advance_to polls the loop.
class JobTimerTest : public ::testing::Test {
protected:
    // Declared before the timer because the timer takes its executor; members are destroyed in
    // reverse order, so the loop also outlives the timer.
    boost::asio::io_context loop;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(utc(2026, 3, 2, 8, 0));  // a Monday, 09:00 Paris
    JobTimer timer{loop.get_executor(), clock};
    // Filled in the order the jobs ran, each with the instant handed to the job, which is the
    // planned time and not the time on the clock.
    std::vector<std::pair<std::string, Instant>> runs;

    // The label is captured by value because the function runs long after record() has returned.
    JobFunction record(std::string label) {
        return [this, label](Instant scheduled) { runs.emplace_back(label, scheduled); };
    }
    // The clock moves first, so the handlers that poll() runs see the new time. poll() runs what
    // is ready without waiting and leaves the loop stopped once it has no work, so restart() is
    // needed for the next call to run anything.
    void advance_to(Instant at) {
        clock->set(at);
        timer.wake();
        loop.poll();
        loop.restart();
    }
    // The timer is running before a test body begins, so jobs are added to a live timer.
    void SetUp() override { timer.start(); }
};

TEST_F(JobTimerTest, RunsDueJobsInFireTimeOrderWithTheirScheduledTime) {
    timer.add_job("b", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 5)), record("b"), 60s);
    // The names run against the alphabet on purpose of the check: "a" is due 30 s after "b", so an
    // order by name would show up as a failure.
    timer.add_job("a", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 5, 30)), record("a"), 60s);
    advance_to(utc(2026, 3, 2, 8, 4, 59));
    EXPECT_TRUE(runs.empty());
    // One wake finds both jobs due, "b" 40 s late and "a" 10 s late, each inside its 60 s of
    // grace.
    advance_to(utc(2026, 3, 2, 8, 5, 40));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(std::string("b"), utc(2026, 3, 2, 8, 5)));
    EXPECT_EQ(runs[1], std::make_pair(std::string("a"), utc(2026, 3, 2, 8, 5, 30)));
    EXPECT_TRUE(timer.job_names().empty()) << "one-shot jobs are forgotten once fired";
}

TEST_F(JobTimerTest, GraceTimeDecidesWhetherALateRunHappens) {
    // The limit is inclusive: with 60 s of grace a run that is 60 s late still happens and one
    // that is 61 s late does not.
    struct Case {
        const char* name;
        std::chrono::seconds late;
        bool runs;
    };
    for (const auto& c : std::vector<Case>{{"on time", 0s, true},
                                           {"30 s late", 30s, true},
                                           {"exactly at the limit", 60s, true},
                                           {"61 s late", 61s, false},
                                           {"2 min late", 120s, false}}) {
        runs.clear();
        // The clock and the timer are shared by all cases, so each job is placed an hour after the
        // current reading and the clock keeps moving forward.
        const auto at = clock->now() + 1h;
        timer.add_job("job", std::make_unique<OneShotTrigger>(at), record("job"), 60s);
        advance_to(at + c.late);
        EXPECT_EQ(runs.size(), c.runs ? 1u : 0u) << c.name;
        // A run skipped for lateness still uses up the one-shot trigger, so the job is gone
        // whether or not it ran.
        EXPECT_FALSE(timer.has_job("job")) << c.name;
    }
}

TEST_F(JobTimerTest, MissedWeeklyRunsMergeIntoTheLatestOne) {
    timer.add_job("weekly", std::make_unique<WeeklyTrigger>(std::set<int>{0, 1, 2, 3, 4, 5, 6}, 9, 30, paris()),
                  record("weekly"), 60s);
    // Three days pass unnoticed; the timer wakes 20 s after the fourth run.
    advance_to(utc(2026, 3, 5, 8, 30, 20));
    // The runs of 2, 3 and 4 March are at least a day late and only that of the 5th, 20 s late, is
    // within the grace time. One call is made, with the time of that last run.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, utc(2026, 3, 5, 8, 30));
    // The merged run does not disturb the rhythm: the next one is the following day at 09:30 Paris
    // time.
    EXPECT_EQ(timer.next_run_time("weekly"), utc(2026, 3, 6, 8, 30));
}

TEST_F(JobTimerTest, ANameReplacesItsJobAndRemovalOrShutdownStopsIt) {
    timer.add_job("job", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 5)), record("first"), 60s);
    timer.add_job("job", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 6)), record("second"), 60s);
    EXPECT_EQ(timer.job_names(), std::vector<std::string>{"job"});
    // At 08:06 the first job would be exactly 60 s late and so still allowed to run. Its absence
    // therefore comes from the replacement and not from the grace time.
    advance_to(utc(2026, 3, 2, 8, 6));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "second");

    timer.add_job("gone", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 7)), record("gone"), 60s);
    EXPECT_TRUE(timer.remove_job("gone"));
    // The result tells whether a job of that name was there, so a second removal answers false
    // without failing.
    EXPECT_FALSE(timer.remove_job("gone"));
    timer.add_job("late", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 8)), record("late"), 60s);
    timer.shutdown();
    // "late" is 60 s past its time here, still within its grace, so it is the shutdown that keeps
    // it from running.
    advance_to(utc(2026, 3, 2, 8, 9));
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(JobTimerTest, AJobInThePastIsNotAddedAndAFailingJobDoesNotStopTheOthers) {
    // One second before the clock's 08:00:00. The 60 s of grace do not apply when a job is added:
    // a trigger with no run left from now on is not kept.
    timer.add_job("past", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 7, 59, 59)), record("past"), 60s);
    EXPECT_FALSE(timer.has_job("past"));
    // Both jobs are due at the same instant and run in the same wake. The exception must stay
    // inside the timer, since leaving it would carry it through poll() into the test.
    timer.add_job("fails", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 1)),
                  [](Instant) { throw std::runtime_error("panne"); }, 60s);
    timer.add_job("works", std::make_unique<OneShotTrigger>(utc(2026, 3, 2, 8, 1)), record("works"), 60s);
    advance_to(utc(2026, 3, 2, 8, 1));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "works");
}

TEST(JobTimerRealClockTest, WakesItselfWhenAJobIsDue) {
    boost::asio::io_context loop;
    auto clock = std::make_shared<SystemClock>();
    JobTimer timer(loop.get_executor(), clock);
    timer.start();
    bool ran = false;
    // Nothing calls wake() here, so the timer has to arm its own alarm from the job's time. The 60
    // s of grace keep a slow machine from skipping the run.
    timer.add_job("soon", std::make_unique<OneShotTrigger>(clock->now() + 20ms), [&](Instant) {
        ran = true;
        loop.stop();
    }, 60s);
    // The job stops the loop, so the five seconds are only the limit after which a job that never
    // fires counts as a failure.
    loop.run_for(5s);
    EXPECT_TRUE(ran);
}

TEST(WallAlarmTest, RingsAtItsTimeOnlyForTheLastTimeSet) {
    struct Case {
        const char* name;
        // Receives the same reading of the clock that the check uses afterwards, so the 30 ms are
        // measured from one starting point.
        std::function<void(WallAlarm&, Instant now)> arm;
        bool rings;
        bool set_30ms_ahead = true;  // otherwise a time already gone, which rings at once
    };
    // The epoch is listed because Instant{} must count as a time long gone, which rings, and not
    // as an alarm left unset.
    const std::vector<Case> cases = {
        {"a time soon", [](WallAlarm& a, Instant now) { a.set(now + 30ms); }, true},
        {"a later setting replaces a far time", [](WallAlarm& a, Instant now) {
             a.set(now + 1h);
             a.set(now + 30ms);
         }, true},
        {"a time already past", [](WallAlarm& a, Instant now) { a.set(now - 1h); }, true, false},
        {"the epoch itself", [](WallAlarm& a, Instant) { a.set(Instant{}); }, true, false},
        {"cleared before its time", [](WallAlarm& a, Instant now) {
             a.set(now + 30ms);
             a.clear();
         }, false},
        {"replaced by a far time", [](WallAlarm& a, Instant now) {
             a.set(now + 30ms);
             a.set(now + 1h);
         }, false},
    };
    SystemClock clock;
    for (const auto& c : cases) {
        // Each case gets its own loop, since the previous one was stopped and may still hold
        // handlers.
        boost::asio::io_context loop;
        std::optional<Instant> rang_at;
        WallAlarm alarm(loop.get_executor(), [&] {
            rang_at = clock.now();
            loop.stop();
        });
        // Read before arming, so the time the alarm rang can be held against it as a lower bound.
        const auto armed = clock.now();
        c.arm(alarm, armed);
        // A silent alarm is given a generous half second past the 30 ms it would have rung at.
        boost::asio::steady_timer give_up(loop, c.rings ? 5s : 500ms);
        // Ends the run when the alarm stays silent; otherwise loop.run() would wait on the alarm
        // set an hour ahead.
        give_up.async_wait([&](const boost::system::error_code&) { loop.stop(); });
        loop.run();
        EXPECT_EQ(rang_at.has_value(), c.rings) << c.name;
        // Ringing early is the error looked for. Ringing late is tolerated, as a busy machine may
        // delay any timer.
        if (rang_at && c.set_30ms_ahead) EXPECT_GE(*rang_at, armed + 30ms) << c.name;
    }
}

}  // namespace
}  // namespace zorvel::scheduler
