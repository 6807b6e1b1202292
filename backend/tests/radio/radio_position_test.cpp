#include "radio_fixture.hpp"

namespace zorvel::radio::testing {
namespace {

class Position : public RadioFixture {
protected:
    void TearDown() override { radio.stop_position_broadcast_loop(); }

    /// Runs the loop for `span` and answers how many position ticks went out meanwhile.
    std::size_t ticks_during(std::chrono::milliseconds span) {
        const auto before = count("radio_position_tick");
        io.restart();
        io.run_for(span);
        return count("radio_position_tick") - before;
    }
};

TEST_F(Position, TicksFlowOnlyWhilePlayingAndReportsAreFresh) {
    radio.start_position_broadcast_loop();
    load(2);
    EXPECT_EQ(ticks_during(30ms), 0u) << "no report yet";

    radio.report_position(12.5);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= 3; }));
    EXPECT_EQ(last()["data"]["position_seconds"], 12.5);
    EXPECT_EQ(last()["channel"], "radio");
    EXPECT_FALSE(last().contains("client_ts"));

    radio.pause();
    radio.report_position(13);
    EXPECT_EQ(ticks_during(30ms), 0u) << "paused";
    radio.play();
    radio.report_position(14);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= 4; }));

    // Once the player falls silent, the ticks stop when the last report is older than the freshness window.
    const auto silent_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_until([&] { return std::chrono::steady_clock::now() - silent_since > 350ms; }));
    EXPECT_EQ(ticks_during(40ms), 0u);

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

TEST_F(Position, StartIsIdempotentAndStopEndsTheTicks) {
    radio.start_position_broadcast_loop();
    radio.start_position_broadcast_loop();
    EXPECT_TRUE(radio.position_loop_running());
    load(1);
    radio.report_position(1);
    ASSERT_TRUE(run_until([&] { return count("radio_position_tick") >= 2; }));

    radio.stop_position_broadcast_loop();
    EXPECT_FALSE(radio.position_loop_running());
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
