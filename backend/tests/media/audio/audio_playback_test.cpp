// Uploaded courses and audio playlists played in coach mode through /ws/playback, in the three
// ways of chaining tracks.
#include "audio_library.hpp"

using namespace zorvel;
using test::AudioLibrary;
using test::MediaClip;
using nlohmann::ordered_json;

namespace {

// Plays audio courses and playlists over a WebSocket against a running service and checks the
// state that comes back. The material is first imported over HTTP, because the load commands need
// its ids. No sound is played: the test itself reports a track's end with audio_track_ended, and
// the service answers with state_change messages whose cause tells what happened. Messages are
// read strictly in order and the ones that don't match are dropped, so causes must be awaited in
// the order the service sends them.
struct Remote {
    test::WsClient ws;
    explicit Remote(std::uint16_t port) : ws(port, "/ws/playback") {
        for (int i = 0; i < 4; ++i) ws.receive_json();  // boot_id, then cable, network and radio
    }
    // Sends the command and returns the state of the first change with `cause` after it.
    ordered_json run(const std::string& command, const ordered_json& params, const std::string& cause) {
        // A call that passes {} for the parameters sends "params": null, not an empty object.
        ws.send_json({{"command", command}, {"params", params}});
        return next(cause);
    }
    // Waits without sending anything, for changes the service makes by itself, such as the end of
    // a counted pause. Messages read on the way are lost to later calls.
    ordered_json next(const std::string& cause) {
        // The ten seconds bound the wait for each single message, not for the whole search.
        while (auto m = ws.receive_json(std::chrono::seconds(10))) {
            if ((*m)["event"] == "state_change" && (*m)["cause"] == cause) return (*m)["data"];
        }
        ADD_FAILURE() << "no state_change " << cause;
        // With an empty object the caller's lookups give null, so its own expectations fail as
        // well instead of reading an old state.
        return ordered_json::object();
    }
};

test::TestServiceOptions short_steps() {
    test::TestServiceOptions options;
    // Timer mode really waits between tracks, so the countdown step is cut to 5 ms to keep these
    // tests short.
    options.configure = [](app::ApplicationOptions& o) { o.playback_timing.countdown_step = std::chrono::milliseconds(5); };
    return options;
}

}  // namespace

TEST(AudioPlayback, UploadedCoursePlaysInTheThreeChainModes) {
    // The files go up as 03, 01, 02, and each clip lasts as many seconds as its number. Titles,
    // numbers and durations can therefore only match below if the service orders the tracks by
    // number.
    AudioLibrary lib(short_steps());
    const auto course = lib.course("TALVO 12", {AudioLibrary::mp3("03 - C.mp3", MediaClip::mp3_3s),
                                                AudioLibrary::mp3("01 - A.mp3", MediaClip::mp3_1s),
                                                AudioLibrary::mp3("02 - B.mp3", MediaClip::mp3_2s)});
    Remote remote(lib.service.port());
    auto state = remote.run("load_audio_course", {{"audio_course_id", course}, {"chain_mode", "auto"}},
                            "load_audio_course");
    EXPECT_EQ(state["state"], "coach_mode");
    EXPECT_EQ(state["current_audio_course"]["title"], "TALVO 12");
    // The upload sent only a title, so the program was read out of "TALVO 12".
    EXPECT_EQ(state["current_audio_course"]["program"], "TALVO");
    ASSERT_EQ(state["audio_tracks"].size(), 3u);
    EXPECT_EQ(state["audio_tracks"][0]["title"], "A");
    EXPECT_EQ(state["audio_tracks"][2]["number"], 3);
    EXPECT_NEAR(state["audio_tracks"][1]["duration_seconds"].get<double>(), 2.0, 0.15);
    EXPECT_EQ(state["audio_track_index"], 0);

    // auto: the next track at once.
    state = remote.run("audio_track_ended", {}, "audio_next_track");
    EXPECT_EQ(state["audio_track_index"], 1);
    EXPECT_EQ(state["audio_playing"], true);
    // manual: the track stops and waits for the coach.
    remote.run("audio_set_chain_mode", {{"mode", "manual"}}, "audio_chain_mode");
    // The cause differs from that of auto mode, and the index stays at 1 because nothing moves
    // until a command asks for it.
    state = remote.run("audio_track_ended", {}, "audio_track_ended_manual");
    EXPECT_EQ(state["audio_track_index"], 1);
    EXPECT_EQ(state["audio_playing"], false);
    // timer: a counted pause, then the next track.
    remote.run("audio_set_chain_mode", {{"mode", "timer"}}, "audio_chain_mode");
    remote.run("audio_set_chain_timer", {{"seconds", 2}}, "audio_chain_timer");
    state = remote.run("audio_track_ended", {}, "audio_chain_wait_start");
    EXPECT_EQ(state["audio_chain_wait_remaining"], 2.0);
    // No command is sent here: the service moves on by itself once the two counted seconds have
    // run down.
    state = remote.next("audio_next_track");
    EXPECT_EQ(state["audio_track_index"], 2);
    // The remaining time is null outside a pause, not 0.
    EXPECT_EQ(state["audio_chain_wait_remaining"], nullptr);
    // Index 2 is the last track. The pause is still counted, but it ends in audio_course_ended
    // rather than audio_next_track, and the state stays in coach mode.
    state = remote.run("audio_track_ended", {}, "audio_chain_wait_start");
    state = remote.next("audio_course_ended");
    EXPECT_EQ(state["audio_playing"], false);
    EXPECT_EQ(state["state"], "coach_mode");
}

TEST(AudioPlayback, AudioPlaylistShowsEachItemsOwnBackground) {
    AudioLibrary lib(short_steps());
    const auto first = lib.course("Cycle", {AudioLibrary::mp3("01 - A.mp3"), AudioLibrary::mp3("02 - B.mp3")});
    const auto second = lib.course("Yoga", {AudioLibrary::mp3("Respiration.mp3")});
    std::int64_t beach = 0;
    {
        // The row is written straight to the table and no image file is created. It must be
        // committed to be visible to the service's own sessions.
        db::Session s(lib.service.app().engine());
        beach = s.execute("INSERT INTO backgrounds (file_path, title, imported_at) VALUES ('/bg/plage.jpg', 'Plage', ?)",
                          {db::utc_now_text()})
                    .last_insert_id;
        s.commit();
    }
    const auto tracks_of = [&](std::int64_t id) { return lib.client.get("/api/audio/" + std::to_string(id)).json()["tracks"]; };
    // The items mix both courses in an order neither has: Respiration, then B, then A. Only the
    // middle one has a background, so a change is seen both on entering it and on leaving it.
    const ordered_json items = {{{"audio_track_id", tracks_of(second)[0]["id"]}},
                                {{"audio_track_id", tracks_of(first)[1]["id"]}, {"background_id", beach}},
                                {{"audio_track_id", tracks_of(first)[0]["id"]}}};
    const auto created = lib.client.request("POST", "/api/audio-playlists", {{"Content-Type", "application/json"}},
                                            ordered_json{{"name", "Mix"}, {"items", items}}.dump());
    ASSERT_EQ(created.status, 200) << created.body;
    const auto playlist = created.json()["id"];

    Remote remote(lib.service.port());
    // One connection serves all three modes. Each pass ends on the last item, so the next load
    // also has to go back to the first.
    for (const std::string mode : {"auto", "manual", "timer"}) {
        SCOPED_TRACE(mode);
        // Loading a playlist is announced as load_audio_course, and the playlist's name takes the
        // place of the course title.
        auto state = remote.run("load_audio_playlist",
                                {{"audio_playlist_id", playlist}, {"chain_mode", mode}, {"chain_timer_seconds", 1}},
                                "load_audio_course");
        EXPECT_EQ(state["audio_chain_mode"], mode);
        EXPECT_EQ(state["current_audio_course"]["title"], "Mix");
        ASSERT_EQ(state["audio_tracks"].size(), 3u);
        EXPECT_EQ(state["audio_tracks"][0]["title"], "Respiration");
        EXPECT_EQ(state["audio_tracks"][1]["background_id"], beach);
        EXPECT_EQ(state["audio_tracks"][1]["background_title"], "Plage");
        EXPECT_EQ(state["audio_tracks"][1]["background_is_image"], true);
        EXPECT_EQ(state["current_background"], nullptr);
        if (mode == "auto") {
            state = remote.run("audio_track_ended", {}, "audio_next_track");
        } else if (mode == "manual") {
            // In manual mode the end of the track only stops playback; the audio_next_track
            // command then makes the move.
            remote.run("audio_track_ended", {}, "audio_track_ended_manual");
            state = remote.run("audio_next_track", {}, "audio_next_track");
        } else {
            remote.run("audio_track_ended", {}, "audio_chain_wait_start");
            state = remote.next("audio_next_track");
        }
        EXPECT_EQ(state["audio_track_index"], 1);
        EXPECT_EQ(state["current_background"]["id"], beach);
        EXPECT_EQ(state["current_background"]["is_image"], true);
        // The last item has no background, so the beach must disappear rather than carry over from
        // the item before.
        state = remote.run("audio_next_track", {}, "audio_next_track");
        EXPECT_EQ(state["current_background"], nullptr);
    }
}
