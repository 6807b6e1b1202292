/*
 * Checks when position ticks are broadcast and when their timer goes to sleep. Ticks need three
 * things at once: a started loop, something playing, and a position report younger than the
 * freshness window. The tests drive the event loop themselves through run_until and drain, and age
 * reports by moving the fixture's clock, which otherwise stands still. Recorded messages show what
 * was sent, while position_ticking shows whether a timer is armed.
 */
#include "playback_fixture.hpp"

namespace zorvel::live::testing {
namespace {

class Position : public PlaybackFixture {
protected:
    // Ends the ticks while the manager and its event loop still exist, whatever state the test
    // left them in.
    void TearDown() override { manager.stop_position_loop(); }

    /// Runs the loop until the ticks have stopped by themselves.
    bool until_asleep(const PlaybackManager& m) {
        // False means the time limit passed while the ticks were still running, so callers must
        // check the result.
        return run_until([&] { return !m.position_ticking(); });
    }
};

TEST_F(Position, TicksFlowOnlyWhileReportsAreFresh) {
    manager.start_position_loop();
    manager.load(video(1));
    EXPECT_FALSE(manager.position_ticking()) << "no report yet";

    manager.report_position(12.5);
    // The fake clock does not move during this wait, so the report cannot go stale however slowly
    // the machine runs.
    ASSERT_TRUE(run_until([&] { return count("position_tick") >= 3; }));
    EXPECT_EQ(last()["data"]["position_seconds"], 12.5);
    EXPECT_FALSE(last().contains("client_ts"));
    EXPECT_FALSE(last().contains("play_intro"));

    // Once the kiosk falls silent, the ticks stop when the last report is older than the freshness window.
    now += fast_timing().position_freshness;
    // The report is now exactly 300 ms old, and that already counts as stale: the window excludes
    // its own end.
    ASSERT_TRUE(until_asleep(manager));
    const auto silent = count("position_tick");
    drain();  // returns at once: no timer is left
    EXPECT_EQ(count("position_tick"), silent);

    // One new report is enough to wake the sleeping ticks; neither another load nor another start
    // is needed.
    manager.report_position(13);
    ASSERT_TRUE(run_until([&] { return last()["data"]["position_seconds"] == 13.0; }));
}

TEST_F(Position, TicksNeedSomethingSounding) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> setup;
        bool ticks;
    };
    // Pausing or loading a background silences the ticks even though the report is fresh. Loading
    // a course does not: a report made for the earlier video still counts as fresh.
    const std::vector<Case> cases = {
        {"paused video", [](auto& m) { m.load(video(1)); m.report_position(3); m.pause(); }, false},
        {"playing course", [](auto& m) { m.load_audio_course(course(2)); m.audio_report_position(3); }, true},
        {"paused course", [](auto& m) { m.load_audio_course(course(2)); m.audio_report_position(3); m.pause(); },
         false},
        {"video report before a course", [](auto& m) { m.load(video(1)); m.report_position(3);
                                                      m.load_audio_course(course(2)); }, true},
        {"background", [](auto& m) { m.load(video(1)); m.report_position(3);
                                     m.load_background({.id = 1, .title = "b", .is_image = false}); }, false},
    };
    for (const auto& c : cases) {
        // A new manager for each case keeps one case's report from feeding the next. They share
        // the recorder, which is why the messages are cleared at the end of the loop.
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), timing());
        m.start_position_loop();
        c.setup(m);
        if (c.ticks) {
            EXPECT_TRUE(run_until([&] { return count("position_tick") > 0; })) << c.name;
        } else {
            // Waiting for sleep before counting gives a timer armed by the report the chance to
            // fire, so a wrong tick would be recorded.
            EXPECT_TRUE(until_asleep(m)) << c.name;
            EXPECT_EQ(count("position_tick"), 0u) << c.name;
        }
        m.stop_position_loop();
        sent.clear();
    }
}

TEST_F(Position, NothingWakesWhileNothingPlaysAndPlayingWakesTheTicks) {
    manager.start_position_loop();
    EXPECT_FALSE(manager.position_ticking()) << "an idle channel arms no timer";

    manager.load(video(1));
    manager.report_position(2);
    manager.pause();
    ASSERT_TRUE(until_asleep(manager));
    const auto paused = count("position_tick");
    drain();
    EXPECT_EQ(count("position_tick"), paused) << "nothing wakes while paused";

    manager.play();
    // Read before the loop runs again, so play must arm the timer within the call itself.
    EXPECT_TRUE(manager.position_ticking()) << "the report is still fresh: playing again starts the ticks";
    ASSERT_TRUE(run_until([&] { return count("position_tick") > paused; }));

    manager.stop();
    EXPECT_TRUE(until_asleep(manager));
}

TEST_F(Position, StartIsIdempotentAndStopEndsTheTicks) {
    manager.start_position_loop();
    manager.start_position_loop();
    EXPECT_TRUE(manager.position_loop_running());
    manager.load(video(1));
    manager.report_position(1);
    ASSERT_TRUE(run_until([&] { return count("position_tick") >= 2; }));

    // A single stop must undo both starts; a second loop left behind would add messages during the
    // drain below.
    manager.stop_position_loop();
    EXPECT_FALSE(manager.position_loop_running());
    EXPECT_FALSE(manager.position_ticking());
    const auto before = sent.size();
    drain();  // returns once the cancelled timer is gone: nothing else is pending
    // Compares the number of all messages, not just ticks, so stopping the loop must not broadcast
    // anything later either.
    EXPECT_EQ(sent.size(), before);
    manager.report_position(2);
    EXPECT_FALSE(manager.position_ticking()) << "reports do not start a stopped loop";
}

}  // namespace
}  // namespace zorvel::live::testing
