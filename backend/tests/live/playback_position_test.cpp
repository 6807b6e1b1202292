#include "playback_fixture.hpp"

namespace zorvel::live::testing {
namespace {

class Position : public PlaybackFixture {
protected:
    void TearDown() override { manager.stop_position_loop(); }

    /// Runs the loop for `span` and answers how many position ticks went out meanwhile.
    std::size_t ticks_during(std::chrono::milliseconds span) {
        const auto before = count("position_tick");
        io.restart();
        io.run_for(span);
        return count("position_tick") - before;
    }
};

TEST_F(Position, TicksFlowOnlyWhileReportsAreFresh) {
    manager.start_position_loop();
    manager.load(video(1));
    EXPECT_EQ(ticks_during(30ms), 0u) << "no report yet";

    manager.report_position(12.5);
    ASSERT_TRUE(run_until([&] { return count("position_tick") >= 3; }));
    EXPECT_EQ(last()["data"]["position_seconds"], 12.5);
    EXPECT_FALSE(last().contains("client_ts"));
    EXPECT_FALSE(last().contains("play_intro"));

    // Once the kiosk falls silent, the ticks stop when the last report is older than the freshness window.
    const auto silent_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_until([&] { return std::chrono::steady_clock::now() - silent_since > 350ms; }));
    EXPECT_EQ(ticks_during(40ms), 0u);

    manager.report_position(13);
    ASSERT_TRUE(run_until([&] { return last()["data"]["position_seconds"] == 13.0; }));
}

TEST_F(Position, TicksNeedSomethingSounding) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> setup;
        bool ticks;
    };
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
        PlaybackManager m("cable", io.get_executor(), recorder(), settings(), fast_timing());
        m.start_position_loop();
        c.setup(m);
        if (c.ticks) {
            EXPECT_TRUE(run_until([&] { return count("position_tick") > 0; })) << c.name;
        } else {
            EXPECT_EQ(ticks_during(30ms), 0u) << c.name;
        }
        m.stop_position_loop();
        sent.clear();
    }
}

TEST_F(Position, StartIsIdempotentAndStopEndsTheTicks) {
    manager.start_position_loop();
    manager.start_position_loop();
    EXPECT_TRUE(manager.position_loop_running());
    manager.load(video(1));
    manager.report_position(1);
    ASSERT_TRUE(run_until([&] { return count("position_tick") >= 2; }));

    manager.stop_position_loop();
    EXPECT_FALSE(manager.position_loop_running());
    const auto before = sent.size();
    drain();  // returns once the cancelled timer is gone: nothing else is pending
    EXPECT_EQ(sent.size(), before);
}

}  // namespace
}  // namespace zorvel::live::testing
