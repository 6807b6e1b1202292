/*
 * Checks the pause between two playlist items. Ending a video that has a successor announces
 * video_ended and starts a countdown, each tick broadcasts the seconds left, and after the tick at
 * zero the next video loads. The countdown advances only while the io context runs, so the tests
 * step it with run_until() to act in the middle of a wait and call drain() to show that nothing
 * more arrives. Launching something else, stopping or destroying the manager must end the
 * countdown without a late tick or load.
 */
#include "playback_fixture.hpp"

namespace zorvel::live::testing {
namespace {

class Waiting : public PlaybackFixture {
protected:
    /// Plays a playlist of three videos and ends its first one: the waiting period runs.
    void end_first_video() {
        manager.load_playlist(3, "Matin", videos(3));
        // Drops the load message, so that the tests see video_ended as the first message.
        sent.clear();
        manager.video_ended(ordered_json(77));
    }

    std::vector<ordered_json> remaining_of(const std::string& cause) const {
        std::vector<ordered_json> list;
        for (const auto& m : sent) {
            if (m["cause"] == cause) list.push_back(m["data"]["playlist_waiting_remaining"]);
        }
        return list;
    }
};

TEST_F(Waiting, CountdownTicksEverySecondThenLoadsTheNextVideoWithoutIntro) {
    end_first_video();
    ASSERT_EQ(causes(), std::vector<std::string>{"video_ended"});
    EXPECT_EQ(last()["client_ts"], 77);
    EXPECT_EQ(last_data()["state"], "playlist_waiting");
    EXPECT_EQ(last_data()["playlist_waiting_remaining"], 10.0);
    EXPECT_EQ(last_data()["current_video"]["id"], 1) << "the finished video stays during the wait";

    ASSERT_TRUE(run_until([&] { return count("load") == 1; }));
    // A wait of 10 gives ten ticks, from 9 down to 0. The value 10 is announced by video_ended
    // itself, and the load follows the tick at 0.
    EXPECT_EQ(remaining_of("playlist_waiting_tick"),
              (std::vector<ordered_json>{9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0}));
    for (const auto& m : sent) {
        if (m["cause"] == "playlist_waiting_tick") {
            EXPECT_FALSE(m.contains("client_ts"));
            EXPECT_EQ(m["data"]["state"], "playlist_waiting");
        }
    }
    const auto& load = last();
    EXPECT_EQ(load["cause"], "load");
    EXPECT_EQ(load["play_intro"], false);
    EXPECT_FALSE(load.contains("client_ts"));
    EXPECT_EQ(load["data"]["state"], "playing");
    EXPECT_EQ(load["data"]["playlist_index"], 1);
    EXPECT_EQ(load["data"]["current_video"]["id"], 2);
    // The load that ends the wait leaves the last value in place instead of setting it to null.
    EXPECT_EQ(load["data"]["playlist_waiting_remaining"], 0.0);

    sent.clear();
    drain();
    EXPECT_TRUE(sent.empty());
}

TEST_F(Waiting, ZeroWaitLoadsTheNextVideoRightAfterTheEndIsAnnounced) {
    wait_time = 0;
    end_first_video();
    ASSERT_EQ(causes(), std::vector<std::string>{"video_ended"}) << "the next video never comes before the end";
    // Even a wait of zero goes through the io context: video_ended() returns with one message
    // sent, and the load comes once the loop runs. No tick is sent, as there is no second to
    // count.
    drain();
    EXPECT_EQ(causes(), (std::vector<std::string>{"video_ended", "load"}));
    EXPECT_EQ(last_data()["playlist_index"], 1);
}

TEST_F(Waiting, SkipLoadsAtOnceAndKeepsTheSecondsThatWereLeft) {
    end_first_video();
    ASSERT_TRUE(run_until([&] { return count("playlist_waiting_tick") == 3; }));
    manager.skip_waiting(ordered_json(9));
    EXPECT_EQ(last()["cause"], "load");
    EXPECT_EQ(last()["client_ts"], 9);
    EXPECT_EQ(last()["play_intro"], false);
    EXPECT_EQ(last_data()["playlist_index"], 1);
    // Three ticks took the value from 10 to 7, and skipping neither resets nor clears it.
    EXPECT_EQ(last_data()["playlist_waiting_remaining"], 7.0);

    drain();
    EXPECT_EQ(count("playlist_waiting_tick"), 3u);
    EXPECT_EQ(count("load"), 1u);
}

TEST_F(Waiting, SkipOutsideAWaitingPeriodDoesNothing) {
    manager.load_playlist(3, "Matin", videos(3));
    sent.clear();
    manager.skip_waiting();
    EXPECT_TRUE(sent.empty());
}

TEST_F(Waiting, AnyLaunchOrStopDuringTheWaitCancelsItForGood) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> interrupt;
        std::string cause;
        std::string state;
    };
    const std::vector<Case> cases = {
        {"stop", [](auto& m) { m.stop(); }, "stop", "waiting"},
        {"load", [](auto& m) { m.load(video(9)); }, "load", "playing"},
        {"load_playlist", [](auto& m) { m.load_playlist(4, "Soir", videos(3)); }, "load", "playing"},
        {"load_background", [](auto& m) { m.load_background({.id = 2, .title = "b", .is_image = false}); },
         "load_background", "background"},
        {"load_audio_course", [](auto& m) { m.load_audio_course(course(2)); }, "load_audio_course", "coach_mode"},
        {"next_video", [](auto& m) { m.next_video(); }, "load", "playing"},
        {"previous_video", [](auto& m) { m.previous_video(); }, "load", "playing"},
    };
    // Two ticks prove that the countdown is running before it is interrupted. The message count
    // taken right after the interruption must not grow during drain(), since a leftover timer
    // would replace what was just launched with the next item.
    for (const auto& c : cases) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        m.load_playlist(3, "Matin", videos(3));
        m.next_video();  // at index 1, so that going back is possible too
        m.video_ended();
        sent.clear();
        ASSERT_TRUE(run_until([&] { return count("playlist_waiting_tick") == 2; })) << c.name;
        c.interrupt(m);
        const auto before = sent.size();
        EXPECT_EQ(last()["cause"], c.cause) << c.name;
        EXPECT_EQ(last_data()["state"], c.state) << c.name;
        drain();
        EXPECT_EQ(sent.size(), before) << c.name << ": the replaced countdown went on";
    }
}

TEST_F(Waiting, AStopInsideATickBroadcastEndsTheCountdown) {
    end_first_video();
    // The stop runs from within the broadcast of the first tick, while the countdown is still
    // handling that tick. When the broadcast returns, the countdown has to notice that it was
    // cancelled instead of scheduling another tick.
    on_message = [&](const ordered_json& message) {
        if (message["cause"] == "playlist_waiting_tick") {
            on_message = nullptr;
            manager.stop();
        }
    };
    drain();
    EXPECT_EQ(causes(), (std::vector<std::string>{"video_ended", "playlist_waiting_tick", "stop"}));
}

TEST_F(Waiting, EndingAgainRestartsTheWaitAndAdvancesOnce) {
    end_first_video();
    ASSERT_TRUE(run_until([&] { return count("playlist_waiting_tick") == 3; }));
    manager.video_ended();
    EXPECT_EQ(last()["cause"], "video_ended");
    EXPECT_EQ(last_data()["playlist_waiting_remaining"], 10.0);
    drain();
    // Three ticks of the first wait plus ten of the restarted one. The single load shows that the
    // first countdown was replaced; if both had run, the playlist would have advanced twice.
    EXPECT_EQ(count("playlist_waiting_tick"), 13u);
    EXPECT_EQ(count("load"), 1u);
    EXPECT_EQ(manager.snapshot()["playlist_index"], 1);
}

TEST_F(Waiting, ASettingChangeAppliesToTheNextWaitNotToTheRunningOne) {
    end_first_video();
    // The length of the wait is taken when the video ends. The running countdown therefore still
    // makes its ten ticks, and the new value of 2 gives the ticks 1 and 0 after the next video.
    wait_time = 2;
    ASSERT_TRUE(run_until([&] { return count("load") == 1; }));
    EXPECT_EQ(count("playlist_waiting_tick"), 10u);

    sent.clear();
    manager.video_ended();
    EXPECT_EQ(last_data()["playlist_waiting_remaining"], 2.0);
    ASSERT_TRUE(run_until([&] { return count("load") == 1; }));
    EXPECT_EQ(remaining_of("playlist_waiting_tick"), (std::vector<ordered_json>{1.0, 0.0}));
    EXPECT_EQ(last_data()["playlist_index"], 2);

    sent.clear();
    manager.video_ended();  // the last item
    EXPECT_EQ(causes(), std::vector<std::string>{"stop"});
    EXPECT_TRUE(last_data()["playlist_waiting_remaining"].is_null());
}

TEST_F(Waiting, DestroyingTheManagerDuringAWaitIsSafe) {
    auto doomed = std::make_unique<PlaybackManager>(core::Channel::network, io.get_executor(), recorder(), settings(),
                                                    fast_timing());
    doomed->load_playlist(1, "p", videos(2));
    doomed->video_ended();
    ASSERT_TRUE(run_until([&] { return count("playlist_waiting_tick") == 1; }));
    // The io context outlives the manager, so the pending timer's handler can still run after this
    // line. It must then do nothing, as the state it worked on is gone.
    doomed.reset();
    const auto before = sent.size();
    drain();
    EXPECT_EQ(sent.size(), before);
}

}  // namespace
}  // namespace zorvel::live::testing
