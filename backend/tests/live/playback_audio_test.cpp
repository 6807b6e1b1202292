/*
 * Drives a PlaybackManager through audio courses and audio playlists and checks two things: the
 * messages it broadcasts, with their cause and data, and the state that its snapshot shows.
 * Commands take effect directly, while the pause between tracks in timer mode needs the event
 * loop, so those tests run it until a given cause has been counted or until drain() returns. The
 * record of messages is shared: extra managers built with recorder() write to the same list as the
 * fixture's own, so tests clear it before a step whose messages they count.
 */
#include "playback_fixture.hpp"

namespace zorvel::live::testing {
namespace {

class Audio : public PlaybackFixture {
protected:
    // Collects the countdown values of the tick messages alone; the start value comes with
    // audio_chain_wait_start and is checked apart.
    std::vector<ordered_json> waits() const {
        std::vector<ordered_json> list;
        for (const auto& m : sent) {
            if (m["cause"] == "audio_chain_wait_tick") list.push_back(m["data"]["audio_chain_wait_remaining"]);
        }
        return list;
    }
    // Reads the present state of the fixture's manager, which also shows changes that send no
    // message, such as a position report. Tests that build their own manager use its snapshot or
    // last_data(), the content of the latest message.
    ordered_json state(const char* field) const { return manager.snapshot()[field]; }

    // One track without a background and one with, so that moving between them must change what is
    // shown.
    static std::vector<AudioPlaylistTrackRecord> playlist_tracks() {
        return {{.track = {.id = 1, .number = 1, .title = "Un", .duration_seconds = 60.0},
                 .background_id = std::nullopt, .background_title = std::nullopt, .background_is_image = false},
                {.track = {.id = 2, .number = 2, .title = "Deux", .duration_seconds = 60.0},
                 .background_id = 12, .background_title = "Forêt", .background_is_image = true}};
    }
};

const ordered_json launch_background = {{"id", 7}, {"title", "Plage"}, {"is_image", true}};

TEST_F(Audio, CourseLaunchEntersCoachModeOnTheFirstTrack) {
    // A video playlist is loaded first, so the null video and playlist below show that the launch
    // cleared them.
    manager.load_playlist(3, "Matin", videos(2));
    sent.clear();
    manager.load_audio_course(course(3, 7), {}, ordered_json(11));
    ASSERT_EQ(causes(), std::vector<std::string>{"load_audio_course"});
    EXPECT_EQ(last()["client_ts"], 11);
    const auto& data = last_data();
    EXPECT_EQ(data["state"], "coach_mode");
    EXPECT_TRUE(data["current_video"].is_null());
    EXPECT_TRUE(data["playlist_id"].is_null());
    // Comparing the dumped text fixes the field order and the number form, such as 180.0, as well
    // as the values.
    EXPECT_EQ(data["current_audio_course"].dump(), R"({"id":5,"title":"Cours 5","program":"Zen","background_id":7})");
    EXPECT_EQ(data["audio_tracks"].size(), 3u);
    EXPECT_EQ(data["audio_tracks"][0].dump(), R"({"id":100,"number":1,"title":"Piste 1","duration_seconds":180.0})");
    EXPECT_EQ(data["audio_track_index"], 0);
    EXPECT_EQ(data["audio_playing"], true);
    EXPECT_EQ(data["audio_position_seconds"], 0.0);
    EXPECT_EQ(data["current_background"], launch_background);
    EXPECT_EQ(data["audio_chain_mode"], "auto");
}

TEST_F(Audio, LaunchChainOptions) {
    struct Case {
        ChainOptions chain;
        std::string mode;
        int timer;
    };
    // Seconds are cut to a whole number and raised to at least 1: 7.9 gives 7, while 0.5 and -4
    // give 1. Without a number the timer is 20. An unknown mode name counts as no mode, which
    // means auto.
    const std::vector<Case> cases = {
        {{}, "auto", 20},
        {{.mode = chain_mode("timer"), .timer_seconds = std::nullopt}, "timer", 20},
        {{.mode = chain_mode("manual"), .timer_seconds = 7.9}, "manual", 7},
        {{.mode = chain_mode("bogus"), .timer_seconds = 0.5}, "auto", 1},
        {{.mode = std::nullopt, .timer_seconds = -4}, "auto", 1},
    };
    for (const auto& c : cases) {
        // A new manager per case, because the chain mode outlives a course and could carry over.
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        m.load_audio_course(course(1), c.chain);
        EXPECT_EQ(m.snapshot()["audio_chain_mode"], c.mode);
        EXPECT_EQ(m.snapshot()["audio_chain_timer_seconds"], c.timer);
    }
}

TEST_F(Audio, EmptyCourseAndEmptyPlaylist) {
    // The course is given background 7, but with no track to play none is shown and the index is
    // null.
    manager.load_audio_course(course(0, 7));
    EXPECT_EQ(last()["cause"], "load_audio_course");
    EXPECT_EQ(state("state"), "coach_mode");
    EXPECT_TRUE(state("audio_track_index").is_null());
    EXPECT_EQ(state("audio_playing"), false);
    EXPECT_TRUE(state("current_background").is_null());

    sent.clear();
    manager.audio_next_track();
    manager.audio_restart_track();
    manager.audio_previous_track();
    manager.audio_jump_to_track(0);
    EXPECT_TRUE(sent.empty());

    // Unlike an empty course, an empty playlist ends playback: the cause is stop and the state
    // goes back to waiting.
    manager.load_audio_playlist(2, "Mix", {}, {}, ordered_json(3));
    EXPECT_EQ(causes(), std::vector<std::string>{"stop"});
    EXPECT_EQ(last()["client_ts"], 3);
    EXPECT_EQ(state("state"), "waiting");
}

TEST_F(Audio, PlaylistTracksShowTheirOwnBackgrounds) {
    manager.load_audio_playlist(2, "Mix", playlist_tracks(), {.mode = chain_mode("manual"), .timer_seconds = std::nullopt});
    EXPECT_EQ(last()["cause"], "load_audio_course");
    EXPECT_EQ(state("current_audio_course").dump(), R"({"id":2,"title":"Mix","program":null,"background_id":null})");
    EXPECT_EQ(state("audio_tracks")[1].dump(),
              R"({"id":2,"number":2,"title":"Deux","duration_seconds":60.0,)"
              R"("background_id":12,"background_title":"Forêt","background_is_image":true})");
    EXPECT_EQ(state("audio_chain_mode"), "manual");
    EXPECT_TRUE(state("current_background").is_null());
    // The shown background follows the track: null on the first, 12 on the second, null again
    // after going back.
    manager.audio_next_track();
    EXPECT_EQ(state("current_background").dump(), R"({"id":12,"title":"Forêt","is_image":true})");
    manager.audio_previous_track();
    EXPECT_TRUE(state("current_background").is_null());
}

TEST_F(Audio, TrackNavigation) {
    manager.load_audio_course(course(3));
    struct Step {
        std::function<void()> action;
        std::optional<std::string> cause;  // nullopt: nothing broadcast
        int index;
        bool playing;
    };
    auto& m = manager;
    // The steps build on one another. Previous on track 0 and jumps to -1 or 3 send nothing, a
    // jump to the current track still counts as a move, and a restart resumes after a pause. Next
    // on the last track ends the course but stays on index 2, from where play goes on.
    const std::vector<Step> steps = {
        {[&] { m.audio_previous_track(); }, std::nullopt, 0, true},
        {[&] { m.audio_jump_to_track(-1); }, std::nullopt, 0, true},
        {[&] { m.audio_jump_to_track(3); }, std::nullopt, 0, true},
        {[&] { m.audio_next_track(); }, "audio_next_track", 1, true},
        {[&] { m.audio_jump_to_track(1); }, "audio_jump_to_track", 1, true},
        {[&] { m.audio_previous_track(); }, "audio_previous_track", 0, true},
        {[&] { m.audio_jump_to_track(2); }, "audio_jump_to_track", 2, true},
        {[&] { m.pause(); }, "pause", 2, false},
        {[&] { m.audio_restart_track(); }, "audio_restart_track", 2, true},
        {[&] { m.audio_next_track(); }, "audio_course_ended", 2, false},
        {[&] { m.play(); }, "play", 2, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // A position other than 0 before each step makes a reset visible.
        manager.audio_report_position(42);
        sent.clear();
        steps[i].action();
        if (steps[i].cause) {
            ASSERT_EQ(causes(), std::vector<std::string>{*steps[i].cause}) << "step " << i;
        } else {
            EXPECT_TRUE(sent.empty()) << "step " << i;
        }
        EXPECT_EQ(state("audio_track_index"), steps[i].index) << "step " << i;
        EXPECT_EQ(state("audio_playing"), steps[i].playing) << "step " << i;
        EXPECT_EQ(state("state"), "coach_mode") << "step " << i;
        // Pause, play, the end of the course and ignored steps keep the 42; the steps that start a
        // track go back to 0.
        const bool moved = steps[i].cause && *steps[i].cause != "pause" && *steps[i].cause != "play" &&
                           *steps[i].cause != "audio_course_ended";
        EXPECT_EQ(state("audio_position_seconds"), moved ? 0.0 : 42.0) << "step " << i;
    }
}

TEST_F(Audio, TrackEndByChainMode) {
    struct Case {
        std::string mode;
        int from;
        std::string cause;
        int index;
        bool playing;
    };
    // Auto goes on or, on the last track, ends the course. Manual stops where it is and gives the
    // same cause on the last track. Timer opens a pause and keeps the index until the pause is
    // over.
    const std::vector<Case> cases = {
        {"auto", 0, "audio_next_track", 1, true},
        {"auto", 2, "audio_course_ended", 2, false},
        {"manual", 0, "audio_track_ended_manual", 0, false},
        {"manual", 2, "audio_track_ended_manual", 2, false},
        {"timer", 0, "audio_chain_wait_start", 0, false},
    };
    for (const auto& c : cases) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        m.load_audio_course(course(3), {.mode = chain_mode(c.mode), .timer_seconds = 3});
        m.audio_jump_to_track(c.from);
        sent.clear();
        m.audio_track_ended(ordered_json("t"));
        ASSERT_EQ(causes(), std::vector<std::string>{c.cause}) << c.mode << " from " << c.from;
        EXPECT_EQ(last()["client_ts"], "t");
        EXPECT_EQ(last_data()["audio_track_index"], c.index) << c.mode << " from " << c.from;
        EXPECT_EQ(last_data()["audio_playing"], c.playing) << c.mode << " from " << c.from;
        EXPECT_EQ(last_data()["state"], "coach_mode");
    }
}

TEST_F(Audio, ManualChainingWaitsForTheCoach) {
    manager.load_audio_course(course(3), {.mode = chain_mode("manual"), .timer_seconds = std::nullopt});
    manager.audio_track_ended();
    drain();
    EXPECT_EQ(state("audio_track_index"), 0);
    manager.audio_next_track();
    EXPECT_EQ(last()["cause"], "audio_next_track");
    EXPECT_EQ(state("audio_track_index"), 1);
}

TEST_F(Audio, TimerChainingPausesThenGoesToTheNextTrack) {
    manager.load_audio_course(course(2), {.mode = chain_mode("timer"), .timer_seconds = 3});
    sent.clear();
    manager.audio_track_ended(ordered_json(4));
    EXPECT_EQ(last()["cause"], "audio_chain_wait_start");
    EXPECT_EQ(last_data()["audio_chain_wait_remaining"], 3.0);
    ASSERT_TRUE(run_until([&] { return count("audio_next_track") == 1; }));
    // Three seconds give one start, three ticks and the advance. The last tick shows 0.0 and comes
    // before the move, not in place of it.
    EXPECT_EQ(causes(), (std::vector<std::string>{"audio_chain_wait_start", "audio_chain_wait_tick",
                                                  "audio_chain_wait_tick", "audio_chain_wait_tick",
                                                  "audio_next_track"}));
    EXPECT_EQ(waits(), (std::vector<ordered_json>{2.0, 1.0, 0.0}));
    // client_ts answers the command that carried it; the messages from the countdown have none.
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_FALSE(sent[i].contains("client_ts"));
    EXPECT_TRUE(last_data()["audio_chain_wait_remaining"].is_null());
    EXPECT_EQ(last_data()["audio_track_index"], 1);
    EXPECT_EQ(last_data()["audio_playing"], true);

    // After the last track the pause ends the course.
    sent.clear();
    manager.audio_track_ended();
    ASSERT_TRUE(run_until([&] { return count("audio_course_ended") == 1; }));
    EXPECT_EQ(last_data()["audio_track_index"], 1);
    EXPECT_EQ(last_data()["audio_playing"], false);
    EXPECT_TRUE(last_data()["audio_chain_wait_remaining"].is_null());
    sent.clear();
    drain();
    EXPECT_TRUE(sent.empty());
}

TEST_F(Audio, ASecondTrackEndRestartsThePauseAndAdvancesOnce) {
    manager.load_audio_course(course(3), {.mode = chain_mode("timer"), .timer_seconds = 3});
    manager.audio_track_ended();
    ASSERT_TRUE(run_until([&] { return count("audio_chain_wait_tick") == 1; }));
    sent.clear();
    // The running countdown stands at 2.0 here and starts over at 3.0. If the old one were left
    // alive there would be extra ticks and a second advance, to index 2.
    manager.audio_track_ended();
    EXPECT_EQ(last_data()["audio_chain_wait_remaining"], 3.0);
    drain();
    EXPECT_EQ(waits(), (std::vector<ordered_json>{2.0, 1.0, 0.0}));
    EXPECT_EQ(count("audio_next_track"), 1u);
    EXPECT_EQ(state("audio_track_index"), 1);
}

TEST_F(Audio, WhatEndsAPauseWithoutItsAdvance) {
    struct Case {
        std::string name;
        std::function<void(PlaybackManager&)> action;
        std::string cause;
        int index;
        ordered_json remaining;  // audio_chain_wait_remaining right after the action
    };
    // No seconds are given, so the pause starts at 20 and stands at 18 after two ticks. Changing
    // the mode sets the remaining time to null; moving, restarting or launching a course stops the
    // countdown but leaves the 18.0 in place.
    const std::vector<Case> cases = {
        {"manual mode", [](auto& m) { m.audio_set_chain_mode(*chain_mode("manual")); }, "audio_chain_mode", 0, nullptr},
        {"auto mode", [](auto& m) { m.audio_set_chain_mode(*chain_mode("auto")); }, "audio_chain_mode", 0, nullptr},
        {"next track", [](auto& m) { m.audio_next_track(); }, "audio_next_track", 1, 18.0},
        {"jump", [](auto& m) { m.audio_jump_to_track(2); }, "audio_jump_to_track", 2, 18.0},
        {"restart", [](auto& m) { m.audio_restart_track(); }, "audio_restart_track", 0, 18.0},
        {"new course", [](auto& m) { m.load_audio_course(course(3)); }, "load_audio_course", 0, 18.0},
    };
    for (const auto& c : cases) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        m.load_audio_course(course(3), {.mode = chain_mode("timer"), .timer_seconds = std::nullopt});
        sent.clear();
        m.audio_track_ended();
        ASSERT_TRUE(run_until([&] { return count("audio_chain_wait_tick") == 2; })) << c.name;
        c.action(m);
        EXPECT_EQ(last()["cause"], c.cause) << c.name;
        EXPECT_EQ(last_data()["audio_track_index"], c.index) << c.name;
        EXPECT_EQ(last_data()["audio_chain_wait_remaining"], c.remaining) << c.name;
        // An unchanged message count after the drain shows that neither a tick nor the advance
        // came from the stopped pause.
        const auto before = sent.size();
        drain();
        EXPECT_EQ(sent.size(), before) << c.name << ": the cancelled pause went on";
    }
}

TEST_F(Audio, PlayAndPauseDuringAPauseOnlyChangeTheFlag) {
    manager.load_audio_course(course(2), {.mode = chain_mode("timer"), .timer_seconds = 2});
    manager.audio_track_ended();
    manager.play();
    EXPECT_EQ(last()["cause"], "play");
    EXPECT_EQ(last_data()["audio_playing"], true);
    manager.pause();
    EXPECT_EQ(last_data()["audio_playing"], false);
    // The countdown did not stop for play or pause, and its advance starts the next track playing
    // even though pause came last.
    ASSERT_TRUE(run_until([&] { return count("audio_next_track") == 1; }));
    EXPECT_EQ(state("audio_track_index"), 1);
    EXPECT_EQ(state("audio_playing"), true);
}

TEST_F(Audio, ChainTimerChangeKeepsTheRunningPause) {
    manager.load_audio_course(course(2), {.mode = chain_mode("timer"), .timer_seconds = 3});
    manager.audio_track_ended();
    struct Case {
        double seconds;
        int timer;
    };
    // Same limits as at launch, plus an upper one: 1e12 becomes 2147483647, the largest signed
    // 32-bit value.
    for (const auto& c : std::vector<Case>{{0.5, 1}, {7.9, 7}, {-2, 1}, {1e12, 2147483647}}) {
        manager.audio_set_chain_timer(c.seconds, ordered_json(2));
        EXPECT_EQ(last()["cause"], "audio_chain_timer");
        EXPECT_EQ(last()["client_ts"], 2);
        EXPECT_EQ(last_data()["audio_chain_timer_seconds"], c.timer) << c.seconds;
    }
    // The loop has not run since the pause began, so the clear below loses no tick. The pause
    // keeps its 3 seconds and does not take over the 5.
    manager.audio_set_chain_timer(5);
    sent.clear();
    ASSERT_TRUE(run_until([&] { return count("audio_next_track") == 1; }));
    EXPECT_EQ(waits(), (std::vector<ordered_json>{2.0, 1.0, 0.0}));
}

TEST_F(Audio, ChainModeOutsideACourse) {
    manager.audio_set_chain_mode(*chain_mode("timer"), ordered_json(1));
    EXPECT_EQ(causes(), std::vector<std::string>{"audio_chain_mode"});
    EXPECT_EQ(state("audio_chain_mode"), "timer");
    // What the dispatch does with a name that is no chain mode.
    if (const auto unknown = chain_mode("random")) manager.audio_set_chain_mode(*unknown);
    // Still the one message from the first call: chain_mode() gives nothing for "random", so no
    // change is made.
    EXPECT_EQ(sent.size(), 1u);
    manager.audio_track_ended();  // no course loaded
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Audio, LeavingCoachModeCancelsThePause) {
    // Each way out starts from a running pause, so leaving has to stop the countdown as well as
    // clear the course.
    for (const auto& leave : std::vector<std::function<void(PlaybackManager&)>>{
             [](auto& m) { m.stop(); }, [](auto& m) { m.load(video(1)); },
             [](auto& m) { m.load_playlist(1, "p", videos(2)); },
             [](auto& m) { m.load_background({.id = 1, .title = "b", .is_image = false}); }}) {
        PlaybackManager m(core::Channel::cable, io.get_executor(), recorder(), settings(), fast_timing());
        m.load_audio_course(course(3), {.mode = chain_mode("timer"), .timer_seconds = 3});
        m.audio_track_ended();
        leave(m);
        EXPECT_TRUE(last_data()["current_audio_course"].is_null());
        // The remaining time becomes null here, unlike after a track change, while the chain mode
        // stays as it was set.
        EXPECT_TRUE(last_data()["audio_chain_wait_remaining"].is_null());
        EXPECT_EQ(last_data()["audio_chain_mode"], "timer");
        const auto before = sent.size();
        drain();
        EXPECT_EQ(sent.size(), before);
    }
}

TEST_F(Audio, BackgroundChosenDuringTheCourse) {
    manager.load_audio_course(course(3, 7));
    // Clearing the background changes the course record too, not just what is shown.
    manager.audio_set_background(std::nullopt, std::nullopt, false);
    EXPECT_EQ(last()["cause"], "audio_set_background");
    EXPECT_TRUE(state("current_background").is_null());
    EXPECT_TRUE(state("current_audio_course")["background_id"].is_null());

    manager.audio_set_background(9, "Montagne", true, ordered_json(5));
    EXPECT_EQ(last()["client_ts"], 5);
    EXPECT_EQ(state("current_background").dump(), R"({"id":9,"title":"Montagne","is_image":true})");
    EXPECT_EQ(state("current_audio_course")["background_id"], 9);
    manager.audio_restart_track();
    EXPECT_EQ(state("current_background")["id"], 9) << "a restart keeps the chosen background";

    // A missing title becomes an empty string, not null.
    manager.audio_set_background(9, std::nullopt, false);
    EXPECT_EQ(state("current_background").dump(), R"({"id":9,"title":"","is_image":false})");

    manager.audio_next_track();
    EXPECT_EQ(state("current_background"), launch_background) << "a track change shows the launch background";
}

TEST_F(Audio, OperationsThatNeedACourse) {
    manager.load(video(1));
    sent.clear();
    // With a plain video loaded these calls are ignored: no message, no position change, and the
    // state stays playing.
    manager.audio_set_background(9, "Montagne", true);
    manager.audio_next_track();
    manager.audio_previous_track();
    manager.audio_restart_track();
    manager.audio_jump_to_track(0);
    manager.audio_track_ended();
    manager.audio_report_position(12);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(state("audio_position_seconds"), 0.0);
    EXPECT_EQ(state("state"), "playing");
}

TEST_F(Audio, AudioPositionReportsAreKeptUnchanged) {
    manager.load_audio_course(course(1));
    sent.clear();
    // Stored without rounding or broadcast, and apart from position_seconds, which stays at 0.
    manager.audio_report_position(1234.5);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(state("audio_position_seconds"), 1234.5);
    EXPECT_EQ(state("position_seconds"), 0.0);
}

}  // namespace
}  // namespace zorvel::live::testing
