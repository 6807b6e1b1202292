/*
 * Drives StepTimer and Countdown on an io_context run by the test's own thread. start() only arms
 * a timer; callbacks run inside run_for() or run_one(), so they can change local variables without
 * locks. A step returns true to be called again and false to end its run. The one second given to
 * run_for() is a ceiling, as it returns once no work is left.
 */
#include "core/playback/countdown.hpp"
#include "core/playback/step_timer.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zorvel::core {
namespace {

using namespace std::chrono_literals;

TEST(StepTimer, AStoppedRunNeverStepsEvenWhenItsTimerHadAlreadyExpired) {
    // Both timers expire in the same loop turn, so whichever steps first finds the other's completion already
    // queued when it stops it: only the stopped flag can keep that completion from stepping.
    boost::asio::io_context io;
    StepTimer a(io.get_executor());
    StepTimer b(io.get_executor());
    int steps = 0;
    // Each step stops the other timer, so the total is 1 whichever goes first.
    a.start(0ms, 1ms, [&] {
        ++steps;
        b.stop();
        return false;
    });
    b.start(0ms, 1ms, [&] {
        ++steps;
        a.stop();
        return false;
    });
    io.run_for(1s);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(a.running());
    EXPECT_FALSE(b.running());
}

TEST(StepTimer, ARestartedRunNeverStepsAgain) {
    boost::asio::io_context io;
    StepTimer timer(io.get_executor());
    std::vector<int> steps;
    timer.start(0ms, 1ms, [&] { steps.push_back(1); return false; });
    // The restart comes from inside the loop while the first run is already armed with no delay. A
    // completion of that run arriving afterwards must not add a 1.
    boost::asio::post(io, [&] { timer.start(2ms, 1ms, [&] { steps.push_back(2); return false; }); });
    io.run_for(1s);
    EXPECT_EQ(steps, std::vector<int>{2});
}

TEST(StepTimer, StepsRepeatUntilTheStepDeclines) {
    boost::asio::io_context io;
    StepTimer timer(io.get_executor());
    int steps = 0;
    // Returns true at counts 1, 2 and 3 and false at 4, so the fourth step is the last.
    timer.start(0ms, 1ms, [&] { return ++steps < 4; });
    EXPECT_TRUE(timer.running());
    io.run_for(1s);
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(timer.running());
}

TEST(StepTimer, AFailingStepIsLoggedAndEndsOnlyItsRun) {
    boost::asio::io_context io;
    StepTimer timer(io.get_executor());
    int steps = 0;
    timer.start(0ms, 1ms, [&]() -> bool {
        ++steps;
        throw std::runtime_error("panne");
    });
    EXPECT_NO_THROW(io.run_for(1s));
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(timer.running());
}

TEST(StepTimer, DestroyingTheOwnerWithAPendingStepIsSafe) {
    boost::asio::io_context io;
    int steps = 0;
    {
        StepTimer timer(io.get_executor());
        timer.start(0ms, 1ms, [&] { return ++steps < 100; });
        io.run_one();  // at least one step ran and the next is armed
    }
    const int seen = steps;
    // Clears a possible stopped state, which would make run_for() return at once and prove
    // nothing. The cancelled wait can still deliver its completion here, after the timer is gone,
    // and must not step.
    io.restart();
    io.run_for(1s);
    EXPECT_EQ(steps, seen);
}

TEST(Countdown, TicksEachStepThenFinishesOnce) {
    struct Case {
        double seconds;
        std::vector<double> ticks;
    };
    // The last tick is held at 0: 2.5 gives 1.5, 0.5 and then 0 instead of -0.5. Zero and negative
    // durations give no tick but still finish once, from the loop.
    const std::vector<Case> cases = {
        {3, {2, 1, 0}}, {1, {0}}, {0, {}}, {-2, {}}, {2.5, {1.5, 0.5, 0}},
    };
    for (const auto& c : cases) {
        boost::asio::io_context io;
        // A step lasts 1 ms of real time here but still takes one whole second off the value.
        Countdown countdown(io.get_executor(), 1ms);
        std::vector<double> ticks;
        int finished = 0;
        countdown.start(c.seconds, [&](double left) { ticks.push_back(left); }, [&] {
            ++finished;
            EXPECT_FALSE(countdown.running()) << "finishing sees no countdown running";
        });
        EXPECT_EQ(finished, 0) << "never finishes inside start()";
        EXPECT_TRUE(countdown.running());
        io.run_for(1s);
        EXPECT_EQ(ticks, c.ticks) << c.seconds;
        EXPECT_EQ(finished, 1) << c.seconds;
    }
}

TEST(Countdown, RestartFromATickSilencesTheOldRun) {
    boost::asio::io_context io;
    Countdown countdown(io.get_executor(), 1ms);
    std::vector<double> ticks;
    int finished = 0;
    // The callback passes itself to the new run by name, so it must outlive the loop run.
    std::function<void(double)> on_tick = [&](double left) {
        ticks.push_back(left);
        // The first tick of 5 is 4; the new run from 2 then gives 1 and 0. Had the old run also
        // finished, the total would be 11 instead of 10.
        if (ticks.size() == 1) countdown.start(2, on_tick, [&] { finished += 10; });
    };
    countdown.start(5, on_tick, [&] { ++finished; });
    io.run_for(1s);
    EXPECT_EQ(ticks, (std::vector<double>{4, 1, 0}));
    EXPECT_EQ(finished, 10);
}

TEST(Countdown, FinishMayStartTheNextCountdown) {
    boost::asio::io_context io;
    Countdown countdown(io.get_executor(), 1ms);
    int finished = 0;
    std::function<void()> again = [&] {
        // Starts a new countdown from within the finish callback at counts 1 and 2. The ending run
        // must not clear the one just started, or the count would stop at 1.
        if (++finished < 3) countdown.start(1, [](double) {}, again);
    };
    countdown.start(1, [](double) {}, again);
    io.run_for(1s);
    EXPECT_EQ(finished, 3);
}

}  // namespace
}  // namespace zorvel::core
