/*
 * Checks when the radio sends position ticks: the loop must have been started, the radio must be
 * playing, and the player must have reported its position recently. Each test drives the radio
 * through the fixture, runs io until a condition holds, then counts the captured messages. Reports
 * may arrive before, during or after play, so the tests vary the order of start, load and report.
 */
#include "radio_fixture.hpp"

namespace zorvel::radio::testing {
namespace {

class Position : public RadioFixture {
protected:
    // The loop is ended before the fixture is torn down, whichever state the test left it in.
    void TearDown() override { radio.stop_position_broadcast_loop(); }

    /// Runs the loop until the ticks have stopped by themselves.
    bool until_asleep() {
        return run_until([&] { return !radio.position_ticking(); });
    }
};

TEST_F(Position, TicksFlowOnlyWhilePlayingAndReportsAreFresh) {
    radio.start_position_broadcast_loop();
    load(2);
    EXPECT_FALSE(radio.position_ticking()) << "no report yet";

    radio.report_position(12.5);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= 3; }));
    EXPECT_EQ(last()["data"]["position_seconds"], 12.5);
    EXPECT_EQ(last()["channel"], "radio");
    EXPECT_FALSE(last().contains("client_ts"));

    radio.pause();
    radio.report_position(13);
    ASSERT_TRUE(until_asleep()) << "paused";
    // Counted once the ticks have stopped, so the number cannot move before play() is called.
    const auto paused = count("radio_position_tick");
    radio.play();
    // The report of 13 made during the pause was kept, so play() alone arms the timer.
    EXPECT_TRUE(radio.position_ticking()) << "playing again with a fresh report";
    radio.report_position(14);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= paused + 1; }));

    // Once the player falls silent, the ticks stop when the last report is older than the freshness window.
    now += fast_timing().position_freshness;
    ASSERT_TRUE(until_asleep());
    const auto silent = count("radio_position_tick");
    // An io_context that ran out of work stays stopped until restart(); without it run_for would
    // return without running anything and the check would prove nothing.
    io.restart();
    io.run_for(2000ms);  // returns at once: no timer is left
    EXPECT_EQ(count("radio_position_tick"), silent);

    radio.report_position(15);
    ASSERT_TRUE(run_until([&] { return last()["data"]["position_seconds"] == 15.0; }));
}

TEST_F(Position, AnAnnouncementOverPlayingMusicKeepsTheTicks) {
    radio.start_position_broadcast_loop();
    load(2);
    radio.play_announcement({.id = 1, .description = "A"}, AnnouncementMode::duck);
    radio.report_position(3);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= 1; }));
    EXPECT_EQ(last()["data"]["state"], "announcing");
}

TEST_F(Position, AnIdleRadioArmsNoTimer) {
    radio.start_position_broadcast_loop();
    EXPECT_FALSE(radio.position_ticking());
    radio.report_position(4);
    EXPECT_FALSE(radio.position_ticking()) << "a report while nothing plays wakes nothing";
    load(1);
    EXPECT_TRUE(radio.position_ticking()) << "starting to play with a fresh report starts the ticks";
}

TEST_F(Position, StartIsIdempotentAndStopEndsTheTicks) {
    radio.start_position_broadcast_loop();
    radio.start_position_broadcast_loop();
    EXPECT_TRUE(radio.position_loop_running());
    load(1);
    radio.report_position(1);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= 2; }));

    radio.stop_position_broadcast_loop();
    EXPECT_FALSE(radio.position_loop_running());
    EXPECT_FALSE(radio.position_ticking());
    // This counts messages of all kinds, so the tick count compared with it below can only pass it
    // through new ticks.
    const auto before = sent.size();
    io.restart();
    io.run_for(2000ms);  // returns once the cancelled timer is gone: nothing else is pending
    EXPECT_EQ(sent.size(), before);

    radio.start_position_broadcast_loop();
    radio.report_position(2);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") > before; })) << "a stopped loop starts again";
}

}  // namespace
}  // namespace zorvel::radio::testing
