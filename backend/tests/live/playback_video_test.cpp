/*
 * Drives a playback manager through its video commands and checks two outputs: the messages
 * collected in sent and the state returned by snapshot(). A command that takes effect broadcasts
 * one message holding its cause and the resulting state, and a command that does not apply sends
 * nothing. A reported position is the exception, as it changes the state silently. The table tests
 * build a new manager for each case, bring it to a starting state, clear sent so that the setup
 * leaves no trace, and then make the call under test.
 */
#include "playback_fixture.hpp"

#include <cmath>
#include <limits>

namespace zorvel::live::testing {
namespace {

using Video = PlaybackFixture;

TEST_F(Video, NewManagerReadsVolumeAndChainTimerFromSettings) {
    const auto state = manager.snapshot();
    EXPECT_EQ(state["state"], "waiting");
    EXPECT_EQ(state["volume"], 80);
    EXPECT_EQ(state["audio_chain_timer_seconds"], 20);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Video, LoadAnnouncesTheVideoWithIntroAndEchoedClientTs) {
    manager.load(video(7), ordered_json(42));
    ASSERT_EQ(sent.size(), 1u);
    // The dumped text is compared, so the order of the members counts as well as their values, and
    // an extra member would fail too.
    EXPECT_EQ(last().dump(), ordered_json({{"event", "state_change"},
                                           {"cause", "load"},
                                           {"channel", "cable"},
                                           {"data", manager.snapshot()},
                                           {"client_ts", 42},
                                           {"play_intro", true}})
                                 .dump());
    const auto& data = last_data();
    EXPECT_EQ(data["state"], "playing");
    EXPECT_EQ(data["current_video"]["id"], 7);
    EXPECT_EQ(data["current_video"]["thumbnail_url"], "v7.jpg");
    EXPECT_EQ(data["position_seconds"], 0.0);
    EXPECT_TRUE(data["playlist_id"].is_null());

    // Without a client_ts the member is left out altogether, not written as null, while play_intro
    // is written even when it is false.
    manager.load(video(8), std::nullopt, false);
    EXPECT_FALSE(last().contains("client_ts"));
    EXPECT_EQ(last()["play_intro"], false);
}

TEST_F(Video, MessagesCarryTheStateAsItWasWhenBuilt) {
    manager.load(video(1));
    manager.seek(30);
    // The first message must still say 0 after the seek to 30. Had it shared the live state
    // instead of holding its own copy, both messages would show 30.
    EXPECT_EQ(sent[0]["data"]["position_seconds"], 0.0);
    EXPECT_EQ(sent[1]["data"]["position_seconds"], 30.0);
}

TEST_F(Video, PlayAndPauseApplyOnlyToALoadedVideo) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> setup;
        bool play;  // else pause
        // No cause means that the call must send nothing and leave the state alone.
        std::optional<std::string> cause;
        std::string state_after;
    };
    // Repeating a command on a loaded video is still announced: pausing a paused video sends
    // "pause" again although the state does not change. With no video loaded, or with a background
    // shown, the same command is dropped.
    const std::vector<Case> cases = {
        {"play while waiting", [](auto&) {}, true, std::nullopt, "waiting"},
        {"pause while waiting", [](auto&) {}, false, std::nullopt, "waiting"},
        {"play on a background", [](auto& m) { m.load_background({.id = 1, .title = "b", .is_image = false}); },
         true, std::nullopt, "background"},
        {"pause while playing", [](auto& m) { m.load(video(1)); }, false, "pause", "paused"},
        {"pause while paused", [](auto& m) { m.load(video(1)); m.pause(); }, false, "pause", "paused"},
        {"play while paused", [](auto& m) { m.load(video(1)); m.pause(); }, true, "play", "playing"},
        {"play while playing", [](auto& m) { m.load(video(1)); }, true, "play", "playing"},
    };
    for (const auto& c : cases) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        c.setup(m);
        sent.clear();
        if (c.play) {
            m.play(ordered_json("ts"));
        } else {
            m.pause(ordered_json("ts"));
        }
        if (c.cause) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(last()["cause"], *c.cause) << c.name;
            EXPECT_EQ(last()["client_ts"], "ts") << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
        EXPECT_EQ(m.snapshot()["state"], c.state_after) << c.name;
    }
}

TEST_F(Video, StopClearsWhatIsShownButKeepsChannelSettings) {
    manager.set_volume(40);
    manager.set_speed(1.5);
    manager.audio_set_chain_mode(*chain_mode("manual"));
    manager.audio_set_chain_timer(9);
    manager.load_playlist(3, "Matin", videos(2));
    sent.clear();

    manager.stop(ordered_json(5));
    ASSERT_EQ(causes(), std::vector<std::string>{"stop"});
    EXPECT_EQ(last()["client_ts"], 5);
    // The two arguments are the volume and the chain timer set above. Speed and chain mode also
    // outlive a stop but are not arguments, so they are set by hand. The whole state is then
    // compared, which proves that no trace of the playlist remains.
    auto expected = initial_playback_state(40, 9);
    expected.speed = 1.5;
    expected.audio_chain_mode = AudioChainMode::manual;
    EXPECT_EQ(last_data(), to_json(expected));

    manager.stop();  // nothing loaded: still announced
    EXPECT_EQ(causes(), (std::vector<std::string>{"stop", "stop"}));
}

TEST_F(Video, LoadBackgroundReplacesWhateverWasShown) {
    manager.load_playlist(3, "Matin", videos(2));
    manager.load_background({.id = 4, .title = "Plage", .is_image = true}, ordered_json(1));
    EXPECT_EQ(last()["cause"], "load_background");
    // The member is absent here rather than false, unlike in the message for a video loaded
    // without its intro.
    EXPECT_FALSE(last().contains("play_intro"));
    const auto& data = last_data();
    EXPECT_EQ(data["state"], "background");
    EXPECT_TRUE(data["current_video"].is_null());
    EXPECT_TRUE(data["playlist_items"].is_null());
    EXPECT_EQ(data["current_background"], ordered_json({{"id", 4}, {"title", "Plage"}, {"is_image", true}}));
}

TEST_F(Video, SeekClampsToTheVideoAndAppliesOnlyToAVideo) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> setup;
        double target;
        std::optional<double> position;  // nullopt: nothing broadcast
    };
    const auto loaded = [](std::optional<double> duration) {
        return [duration](PlaybackManager& m) { m.load(video(1, duration)); };
    };
    // A target is held between 0 and the duration: with 600 seconds, -5 becomes 0 and 700 becomes
    // 600. A duration of zero counts as unknown, so 5000 stays 5000 instead of collapsing to 0.
    // NaN is dropped without a message, since no comparison with a bound could place it.
    const std::vector<Case> cases = {
        {"negative", loaded(600.0), -5, 0.0},
        {"beyond the end", loaded(600.0), 700, 600.0},
        {"inside", loaded(600.0), 123.5, 123.5},
        {"unknown duration", loaded(std::nullopt), 5000, 5000.0},
        {"zero duration", loaded(0.0), 5000, 5000.0},
        {"while paused", [](auto& m) { m.load(video(1)); m.pause(); }, 10, 10.0},
        {"nothing loaded", [](auto&) {}, 10, std::nullopt},
        {"background", [](auto& m) { m.load_background({.id = 1, .title = "b", .is_image = false}); }, 10,
         std::nullopt},
        {"waiting period", [](auto& m) { m.load_playlist(1, "p", videos(2)); m.video_ended(); }, 10, std::nullopt},
        {"not a number", loaded(600.0), std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        c.setup(m);
        sent.clear();
        m.seek(c.target, ordered_json(3));
        if (c.position) {
            ASSERT_EQ(causes(), std::vector<std::string>{"seek"}) << c.name;
            EXPECT_EQ(last_data()["position_seconds"], *c.position) << c.name;
            EXPECT_EQ(last()["client_ts"], 3) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
    }
}

TEST_F(Video, VolumeAndSpeedAreClampedInEveryState) {
    struct Case {
        double value;
        ordered_json volume;
        ordered_json speed;
    };
    // Each value goes to both setters. Volume is cut to a whole number from 0 to 100, so 37.9
    // gives 37 and not 38, while speed keeps its fraction between 0.25 and 2.0. The 1e300 case
    // requires clamping before the conversion to an integer, because converting a double that does
    // not fit is undefined behaviour in C++.
    const std::vector<Case> cases = {
        {150, 100, 2.0}, {37.9, 37, 2.0}, {-3, 0, 0.25}, {0.1, 0, 0.25}, {1.5, 1, 1.5}, {1e300, 100, 2.0},
    };
    for (const auto& c : cases) {
        sent.clear();
        manager.set_volume(c.value, ordered_json("v"));
        manager.set_speed(c.value);
        ASSERT_EQ(causes(), (std::vector<std::string>{"volume", "speed"})) << c.value;
        EXPECT_EQ(sent[0]["client_ts"], "v");
        // The second message comes from set_speed(), but it carries the full state, so it also
        // shows the volume set just before.
        EXPECT_EQ(sent[1]["data"]["volume"], c.volume) << c.value;
        EXPECT_TRUE(sent[1]["data"]["volume"].is_number_integer());
        EXPECT_EQ(sent[1]["data"]["speed"], c.speed) << c.value;
    }
    // Infinity is ignored and not clamped to 100, unlike the huge but finite 1e300 above.
    sent.clear();
    manager.set_volume(std::numeric_limits<double>::infinity());
    manager.set_speed(std::nan(""));
    EXPECT_TRUE(sent.empty());
}

TEST_F(Video, ReportPositionIsTakenUnclampedOnlyForAVideo) {
    manager.report_position(12);
    EXPECT_EQ(manager.snapshot()["position_seconds"], 0.0);

    manager.load(video(1, 600.0));
    sent.clear();
    // The position goes past the 600 second duration and is kept as reported, where a seek would
    // have been held at 600. Nothing is broadcast, so other clients see it in the next message or
    // snapshot.
    manager.report_position(612.25);
    EXPECT_EQ(manager.snapshot()["position_seconds"], 612.25);
    EXPECT_TRUE(sent.empty());

    // The report of 50 arrives while the first video plays and is kept. The report of 99 arrives
    // after video_ended(), during the waiting period, and is ignored, so the finished video keeps
    // its last position.
    manager.load_playlist(1, "p", videos(2));
    manager.report_position(50);
    manager.video_ended();
    manager.report_position(99);
    EXPECT_EQ(manager.snapshot()["position_seconds"], 50.0);
}

TEST_F(Video, LaunchingAVideoLeavesCoachModeButKeepsChaining) {
    // The course sets chain mode and timer as well as starting. Both belong to the channel and
    // survive the video launch below, whereas the course, its tracks and the running wait are
    // cleared.
    manager.load_audio_course(course(3, 7), {.mode = chain_mode("timer"), .timer_seconds = 5});
    manager.audio_track_ended();  // a chain wait runs
    manager.load(video(1));
    const auto& data = last_data();
    EXPECT_EQ(data["state"], "playing");
    for (const char* field : {"current_audio_course", "audio_tracks", "audio_track_index",
                              "audio_chain_wait_remaining", "current_background"}) {
        EXPECT_TRUE(data[field].is_null()) << field;
    }
    EXPECT_EQ(data["audio_playing"], false);
    EXPECT_EQ(data["audio_position_seconds"], 0.0);
    EXPECT_EQ(data["audio_chain_mode"], "timer");
    EXPECT_EQ(data["audio_chain_timer_seconds"], 5);
    // Clearing first means that anything seen after drain() could only come from the old chain
    // wait.
    sent.clear();
    drain();
    EXPECT_TRUE(sent.empty()) << "the cancelled chain wait must not advance";
}

TEST_F(Video, PlaylistNavigation) {
    manager.load_playlist(3, "Matin", videos(3), ordered_json(1));
    ASSERT_EQ(causes(), std::vector<std::string>{"load"});
    EXPECT_EQ(last()["play_intro"], true);
    EXPECT_EQ(last()["client_ts"], 1);
    EXPECT_EQ(last_data()["playlist_id"], 3);
    EXPECT_EQ(last_data()["playlist_name"], "Matin");
    EXPECT_EQ(last_data()["playlist_index"], 0);
    EXPECT_EQ(last_data()["playlist_items"].size(), 3u);
    EXPECT_EQ(last_data()["current_video"], last_data()["playlist_items"][0]);

    sent.clear();
    manager.previous_video();  // at index 0
    EXPECT_TRUE(sent.empty());

    manager.next_video(ordered_json(2));
    EXPECT_EQ(last()["cause"], "load");
    // The intro goes with the start of the playlist; moving to a neighbouring item in either
    // direction skips it.
    EXPECT_EQ(last()["play_intro"], false);
    EXPECT_EQ(last()["client_ts"], 2);
    EXPECT_EQ(last_data()["playlist_index"], 1);
    EXPECT_EQ(last_data()["current_video"]["id"], 2);

    manager.previous_video(ordered_json(3));
    EXPECT_EQ(last()["play_intro"], false);
    EXPECT_EQ(last_data()["playlist_index"], 0);
    EXPECT_EQ(last_data()["current_video"]["id"], 1);

    // Two steps from index 0 reach index 2, the last of three items. The ends behave differently:
    // going back from the first item does nothing, while going forward from the last one stops
    // playback and resets the state.
    manager.next_video();
    manager.next_video();
    EXPECT_EQ(last_data()["playlist_index"], 2);
    manager.next_video(ordered_json(4));  // past the last item
    EXPECT_EQ(last()["cause"], "stop");
    EXPECT_EQ(last()["client_ts"], 4);
    EXPECT_EQ(last_data(), to_json(initial_playback_state(80, 20)));
}

TEST_F(Video, NavigationWithoutPlaylistDoesNothing) {
    manager.load(video(1));
    sent.clear();
    manager.next_video();
    manager.previous_video();
    manager.skip_waiting();
    EXPECT_TRUE(sent.empty());
}

TEST_F(Video, EndOfVideoOutsideAPlaylistOrOnItsLastItemStops) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> setup;
    };
    // In each of these cases there is no next item, so the end of the video becomes a stop and no
    // waiting period starts. The empty playlist has already caused a stop during setup; clearing
    // sent removes that one, so the message checked comes from video_ended() itself.
    const std::vector<Case> cases = {
        {"single video", [](auto& m) { m.load(video(1)); }},
        {"last item", [](auto& m) { m.load_playlist(1, "p", videos(2)); m.next_video(); }},
        {"nothing loaded", [](auto&) {}},
        {"empty playlist", [](auto& m) { m.load_playlist(1, "p", {}); }},
    };
    for (const auto& c : cases) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        c.setup(m);
        sent.clear();
        m.video_ended(ordered_json(8));
        ASSERT_EQ(causes(), std::vector<std::string>{"stop"}) << c.name;
        EXPECT_EQ(last()["client_ts"], 8);
        EXPECT_EQ(last_data(), to_json(initial_playback_state(80, 20))) << c.name;
    }
}

TEST_F(Video, EmptyPlaylistStops) {
    // A video is loaded first so that the test can tell a stop from a call that is merely ignored:
    // the empty playlist must also clear the video being shown.
    manager.load(video(1));
    manager.load_playlist(4, "Vide", {}, ordered_json(6));
    EXPECT_EQ(causes(), (std::vector<std::string>{"load", "stop"}));
    EXPECT_EQ(last()["client_ts"], 6);
    EXPECT_EQ(last_data(), to_json(initial_playback_state(80, 20)));
}

TEST_F(Video, LoadingASingleVideoLeavesThePlaylist) {
    manager.load_playlist(3, "Matin", videos(3));
    manager.load(video(9));
    // The five playlist members must become null together, otherwise next_video() could still move
    // within a playlist that was left.
    for (const char* field :
         {"playlist_id", "playlist_name", "playlist_items", "playlist_index", "playlist_waiting_remaining"}) {
        EXPECT_TRUE(last_data()[field].is_null()) << field;
    }
}

}  // namespace
}  // namespace zorvel::live::testing
