// Remotes and kiosks driving the cinema channels over real WebSockets against the running service.
#include "core/db/session.hpp"
#include "core/db/settings_table.hpp"
#include "core/db/time_text.hpp"
#include "platform/http/label_text.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
using nlohmann::ordered_json;
using test::TestService;
using test::WsClient;

namespace {

// A countdown step of 5 ms makes a wait of 3 last about 15 ms. Position ticks can come every 10
// ms, so tests that wait for a given message have to skip them.
TestService make_service() {
    return TestService({.configure = [](app::ApplicationOptions& o) {
        o.playback_timing.countdown_step = std::chrono::milliseconds(5);
        o.playback_timing.position_period = std::chrono::milliseconds(10);
    }});
}

// A client past its connection sequence.
struct Client {
    WsClient ws;
    Client(std::uint16_t port) : ws(port, "/ws/playback") {
        // Takes the opening messages off the queue, so the first one a test reads comes after its
        // own connection sequence.
        for (int i = 0; i < 4; ++i) ws.receive_json();  // boot_id, then cable, network and radio
    }
    void send(const std::string& command, ordered_json params = ordered_json::object()) {
        ws.send_json({{"command", command}, {"params", params}});
    }
    // The next message with this event, skipping position ticks and others.
    std::optional<ordered_json> next(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        // Messages that do not match are dropped for good, so waits must follow the order in which
        // the messages arrive. The timeout applies to each receive, not to the whole search.
        while (auto m = ws.receive_json(timeout)) {
            if ((*m)["event"] == event) return m;
        }
        return std::nullopt;
    }
    // Skips state changes with other causes: waiting for "pause" also discards a "load" that was
    // still queued. Gives nothing once a receive times out.
    std::optional<ordered_json> next_cause(const std::string& cause) {
        while (auto m = next("state_change"))
            if ((*m)["cause"] == cause) return m;
        return std::nullopt;
    }
    // Returns once every command sent before has been carried out to its end, activity rows included: a
    // connection's commands run one at a time, and this relay touches no state.
    void settle() {
        // The relay comes back to its sender too, which is what lets the same client wait for it.
        send("cinema_report");
        next("cinema_state");
    }
};

class PlaybackSocket : public ::testing::Test {
protected:
    void SetUp() override {
        db::Session s(service_.app().engine());
        const auto now = db::utc_now_text();
        // Ids and texts go together: video 7 is "Cours 7" with the thumbnail "t7.jpg", and the
        // tests expect those names.
        for (int id : {7, 8, 9}) {
            s.execute("INSERT INTO videos (id, file_path, title, duration_seconds, program, thumbnail_path, imported_at, source) "
                      "VALUES (?, ?, ?, 60.0, 'BodyPump', ?, ?, 'upload')",
                      {id, "/videos/v" + std::to_string(id) + ".mp4", "Cours " + std::to_string(id),
                       "/thumbs/t" + std::to_string(id) + ".jpg", now});
        }
        s.execute("INSERT INTO playlists (id, name, created_at) VALUES (1, 'Lundi', ?)", {now});
        // Row order and position disagree on purpose of the check: 8 is inserted first but has
        // position 1, so the playlist must start with 7.
        s.execute("INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (1, 8, 1), (1, 7, 0)");
        s.execute("INSERT INTO backgrounds (id, file_path, title, imported_at) VALUES (3, '/bg/plage.JPG', 'Plage', ?)", {now});
        s.execute("INSERT INTO audio_courses (id, title, imported_at) VALUES (4, 'Cycle', ?)", {now});
        // The tracks get no explicit ids; the audio playlist below refers to them as 1 and 2, so
        // their insertion order matters.
        s.execute("INSERT INTO audio_tracks (audio_course_id, number, title, file_path, position) VALUES "
                  "(4, 1, 'Échauffement', '/a/1.mp3', 0), (4, 2, 'Montée', '/a/2.mp3', 1)");
        s.execute("INSERT INTO audio_playlists (id, name, created_at) VALUES (5, 'Mix', ?)", {now});
        // Item 999 names no existing track, so this playlist of three items must load as two
        // tracks.
        s.execute("INSERT INTO audio_playlist_items (playlist_id, audio_track_id, position) VALUES (5, 1, 0), (5, 999, 1), (5, 2, 2)");
        // Without the commit the rows would be invisible to the service, which reads through
        // sessions of its own.
        s.commit();
    }
    // Returns the details logged for one event type, oldest first. A null detail becomes "<null>"
    // so that it differs from empty text. Call settle first: a broadcast may arrive before its
    // activity row is written.
    std::vector<std::string> activity(const std::string& event) {
        db::Session s(service_.app().engine());
        std::vector<std::string> details;
        for (const auto& row : s.query("SELECT detail FROM activity_log WHERE event_type = ? ORDER BY id", {event}))
            details.push_back(row.get_opt_text("detail").value_or("<null>"));
        return details;
    }
    void set_output(const std::string& channel, const std::string& value) {
        db::Session s(service_.app().engine());
        db::write_setting(s, "display_output_" + channel, value);
        s.commit();
    }
    // GoogleTest builds a new fixture for each test, so each has its own service and SetUp can
    // insert the same ids again.
    TestService service_ = make_service();
};

}  // namespace

TEST_F(PlaybackSocket, ConnectionSequenceIsBootIdThenOneSnapshotPerChannel) {
    // Uses the bare socket, because Client would swallow the very messages under test.
    WsClient ws(service_.port(), "/ws/playback");
    auto boot = ws.receive_json();
    ASSERT_TRUE(boot);
    EXPECT_EQ((*boot)["event"], "boot_id");
    for (const char* channel : {"cable", "network", "radio"}) {
        auto sync = ws.receive_json();
        ASSERT_TRUE(sync);
        EXPECT_EQ((*sync)["event"], "state_change");
        EXPECT_EQ((*sync)["cause"], "sync");
        EXPECT_EQ((*sync)["channel"], channel);
        EXPECT_TRUE((*sync)["data"].contains("state"));
    }
}

TEST_F(PlaybackSocket, RadioCommandsGoToTheRadioByChannelOrKioskIdentity) {
    {
        // The block ends the session before any client connects, so it is closed by the time the
        // service handles commands.
        db::Session s(service_.app().engine());
        const auto now = db::utc_now_text();
        s.execute("INSERT INTO radio_tracks (id, file_path, title, cover_source, source, imported_at) VALUES "
                  "(1, '/r/1.mp3', 'Un', 'none', 'upload', ?), (2, '/r/2.mp3', 'Deux', 'none', 'upload', ?)",
                  {now, now});
        s.execute("INSERT INTO radio_playlists (id, name, is_default, created_at) VALUES (1, 'Ambiance', 0, ?)", {now});
        // Track 2 has position 0, so with shuffle off "Deux" plays first and "Un" second.
        s.execute("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (1, 2, 0), (1, 1, 1)");
        s.commit();
    }
    Client remote(service_.port());
    Client player(service_.port());
    // Ties this connection to the radio: its later commands need no channel of their own.
    player.send("identify", {{"role", "kiosk"}, {"channel", "radio"}, {"client_id", "radio-1"}});
    EXPECT_EQ(player.next("kiosk_role").value()["is_primary"], true);

    remote.send("load_radio_playlist", {{"playlist_id", 1}, {"channel", "radio"}, {"shuffle", false}, {"client_ts", 5}});
    auto loaded = remote.next("state_change");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["channel"], "radio");
    EXPECT_EQ((*loaded)["client_ts"], 5);
    EXPECT_EQ((*loaded)["data"]["current_track"]["title"], "Deux");
    remote.settle();
    EXPECT_EQ(activity("radio_playlist_started"), std::vector<std::string>{"Ambiance"});

    // The radio player names no channel: its commands go to the radio. A remote's go to cable.
    player.send("radio_track_ended");
    auto advanced = remote.next("state_change");
    ASSERT_TRUE(advanced);
    EXPECT_EQ((*advanced)["channel"], "radio");
    EXPECT_EQ((*advanced)["data"]["current_track"]["title"], "Un");
    // This remote named the radio in its earlier command, yet without a channel this one goes to
    // cable: a channel given in a command holds for that command alone.
    remote.send("load", {{"video_id", 7}});
    auto cable = remote.next("state_change");
    ASSERT_TRUE(cable);
    EXPECT_EQ((*cable)["channel"], "cable");
}

TEST_F(PlaybackSocket, LoadReachesEveryClientWithTheSendersTimestamp) {
    Client remote(service_.port());
    Client kiosk(service_.port());
    remote.send("load", {{"video_id", 7}, {"client_ts", 42}});
    // The sender receives the broadcast as well, with the same timestamp as the other client,
    // which lets a remote recognise its own command.
    for (auto* c : {&remote, &kiosk}) {
        auto m = c->next_cause("load");
        ASSERT_TRUE(m);
        EXPECT_EQ((*m)["channel"], "cable");
        EXPECT_EQ((*m)["client_ts"], 42);
        EXPECT_EQ((*m)["play_intro"], true);
        EXPECT_EQ((*m)["data"]["state"], "playing");
        EXPECT_EQ((*m)["data"]["current_video"]["title"], "Cours 7");
        EXPECT_EQ((*m)["data"]["current_video"]["thumbnail_url"], "t7.jpg");
    }
    remote.settle();
    EXPECT_EQ(activity("video_started"), std::vector<std::string>{"Cours 7"});

    // This endpoint knows no radio state: asking for radio returns cable's, which is where video 7
    // is playing.
    auto state = service_.client().get("/api/playback/state?channel=radio");
    EXPECT_EQ(state.json()["current_video"]["id"], 7);
    EXPECT_EQ(service_.client().get("/api/playback/state?channel=network").json()["state"], "waiting");
}

TEST_F(PlaybackSocket, CinemaLockAndCoachGuardAnswerOnlyTheSender) {
    // Stored before any client connects, so the lock already applies to the first command.
    set_output("network", "cinema");
    Client remote(service_.port());
    Client other(service_.port());
    remote.send("load", {{"video_id", 7}, {"channel", "network"}});
    auto rejected = remote.next("command_rejected");
    ASSERT_TRUE(rejected);
    // Comparing the whole object also rules out extra members in the answer.
    EXPECT_EQ(*rejected, (ordered_json{{"event", "command_rejected"}, {"command", "load"}, {"reason", "cinema_locked"},
                                       {"channel", "network"}}));
    // No course 12345 exists and the network channel is still locked, yet the reason is
    // coach_cable_only. The channel rule for courses is therefore checked before both the lock and
    // the lookup.
    remote.send("load_audio_course", {{"audio_course_id", 12345}, {"channel", "network"}});
    auto coach = remote.next("command_rejected");
    ASSERT_TRUE(coach);
    EXPECT_EQ((*coach)["reason"], "coach_cable_only");

    // A background is not locked; the other client sees that and nothing before it.
    remote.send("load_background", {{"background_id", 3}, {"channel", "network"}});
    // Reads the raw next message instead of filtering by event, so a rejection sent to the wrong
    // client would show up here.
    auto seen = other.ws.receive_json();
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["cause"], "load_background");
    EXPECT_EQ((*seen)["data"]["current_background"]["is_image"], true);
    remote.settle();
    // Settling first matters: an empty log proves something only once the refused commands have
    // been fully handled.
    EXPECT_TRUE(activity("video_started").empty());
}

TEST_F(PlaybackSocket, KioskRolesFilterPositionReports) {
    Client primary(service_.port());
    Client mirror(service_.port());
    Client remote(service_.port());
    // The first kiosk to identify on a channel becomes its primary; the second is told that it is
    // not.
    primary.send("identify", {{"role", "kiosk"}, {"channel", "cable"}, {"client_id", "screen-1"}});
    EXPECT_EQ(primary.next("kiosk_role").value()["is_primary"], true);
    mirror.send("identify", {{"role", "kiosk"}, {"channel", "cable"}, {"client_id", "screen-2"}});
    EXPECT_EQ(mirror.next("kiosk_role").value()["is_primary"], false);
    remote.send("identify", {{"role", "remote"}});

    remote.send("load", {{"video_id", 9}});
    remote.next_cause("load");
    // Reads the position over HTTP without a channel, which gives cable's state, the one all three
    // clients act on.
    auto position = [&] {
        return service_.client().get("/api/playback/state").json()["position_seconds"].get<double>();
    };
    mirror.send("report_position", {{"position_seconds", 30}});
    mirror.send("seek", {{"position_seconds", 0}});  // a command after the report: both handled in order
    remote.next_cause("seek");
    EXPECT_EQ(position(), 0.0);
    primary.send("report_position", {{"position_seconds", 12.5}});
    remote.send("pause");
    remote.next_cause("pause");
    EXPECT_EQ(position(), 12.5);
    // The report and the play command share a connection and are handled in order, so once the
    // play broadcast arrives the report has been applied. A remote's report counts: the position
    // becomes 20.
    remote.send("report_position", {{"position_seconds", 20}});
    remote.send("play");
    remote.next_cause("play");
    EXPECT_EQ(position(), 20.0);

    // The identified remote got no answer: its next message is a state change.
    auto first = remote.ws.receive_json(std::chrono::milliseconds(200));
    // Silence within 200 ms is accepted too, since a position tick may or may not arrive in that
    // time.
    if (first) EXPECT_NE((*first)["event"], "kiosk_role");
}

TEST_F(PlaybackSocket, PlaylistRunsThroughItsWaitingPeriod) {
    db::Session s(service_.app().engine());
    // The wait is set both in the table and in the running settings, so the two agree on 3 steps.
    db::write_setting(s, "wait_time_between_courses", "3");
    s.commit();
    service_.app().settings().wait_time_between_courses = 3;
    Client remote(service_.port());
    remote.send("load_playlist", {{"playlist_id", 1}});
    auto loaded = remote.next_cause("load");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["data"]["current_video"]["id"], 7);  // position 0 first
    remote.send("video_ended");
    auto ended = remote.next_cause("video_ended");
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["data"]["state"], "playlist_waiting");
    // No command asks for this load: the countdown reaching its end starts the next video by
    // itself.
    auto next = remote.next_cause("load");
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["data"]["current_video"]["id"], 8);
    // A video started by the playlist's own countdown plays no intro, unlike one loaded by a
    // remote's command.
    EXPECT_EQ((*next)["play_intro"], false);
    remote.settle();
    // Two videos were loaded, but the playlist is logged once, under its own name.
    EXPECT_EQ(activity("playlist_started"), std::vector<std::string>{"Lundi"});
    EXPECT_EQ(activity("video_ended"), std::vector<std::string>{"Cours 7"});
}

TEST_F(PlaybackSocket, CoachModeLogsTrackStartsOnlyWhenTheTrackChanges) {
    Client remote(service_.port());
    // In manual mode the tracks do not chain by themselves, so the changes below come from the
    // commands.
    remote.send("load_audio_playlist", {{"audio_playlist_id", 5}, {"chain_mode", "manual"}});
    auto loaded = remote.next_cause("load_audio_course");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["data"]["audio_tracks"].size(), 2u);  // the deleted middle track is skipped
    // Index 0 is already the current track: the jump is still broadcast but must not log a start.
    // The next command moves to index 1, so "Montée" is the single row expected.
    remote.send("audio_jump_to_track", {{"index", 0}});
    remote.next_cause("audio_jump_to_track");
    remote.send("audio_next_track");
    remote.next_cause("audio_next_track");
    remote.settle();
    EXPECT_EQ(activity("audio_track_started"), std::vector<std::string>{"Montée"});
    remote.send("stop");
    remote.next_cause("stop");
    remote.settle();
    // The row names the playlist that was loaded, not the track that was playing.
    EXPECT_EQ(activity("playback_stopped"), std::vector<std::string>{"Mix"});
    // Stopping an idle channel still broadcasts, so clients get their answer, but it adds no
    // second row.
    remote.send("stop");
    remote.next_cause("stop");
    remote.settle();
    EXPECT_EQ(activity("playback_stopped").size(), 1u);
}

TEST_F(PlaybackSocket, BadMessagesCloseOnlyTheirConnection) {
    Client bystander(service_.port());
    // Four ways to be malformed: an array instead of an object, text that is not a number, null
    // where a number is needed, and input that is not JSON.
    for (const std::string bad : {R"([1,2,3])", R"({"command":"seek","params":{"position_seconds":"abc"}})",
                                  R"({"command":"seek","params":{"position_seconds":null}})", "not json"}) {
        Client sender(service_.port());
        sender.ws.send(bad);
        while (sender.ws.receive_json(std::chrono::seconds(5))) {
        }
        // The connection ended: nothing more arrives and the service still serves the others.
    }
    // In contrast to the messages above, an unknown command or a missing video leaves the
    // connection open: the seek sent last on this same socket must still be carried out.
    Client remote(service_.port());
    remote.send("nonsense");
    remote.send("load", {{"video_id", 404}});
    remote.send("load", {{"video_id", "7"}});
    // Text that reads as a number is accepted and converted, so "5" becomes 5.0, whereas "abc"
    // above ends the connection.
    remote.send("seek", {{"position_seconds", "5"}});
    auto seek = bystander.next_cause("seek");
    ASSERT_TRUE(seek);
    EXPECT_EQ((*seek)["data"]["position_seconds"], 5.0);
}

TEST_F(PlaybackSocket, ScreenReportsRelayBoundedNamesOnly) {
    Client screen(service_.port());
    Client remote(service_.port());
    // The title is far over the limit and the program is an object instead of text, so one report
    // covers both the cut and the refusal.
    screen.send("cinema_report", {{"channel", "network"},
                                  {"title", std::string(100000, 'x')},
                                  {"program", {{"nested", std::string(1000, 'y')}}},
                                  {"position_seconds", 3},
                                  {"playing", true}});
    const auto relayed = remote.next("cinema_state");
    ASSERT_TRUE(relayed);
    // The title is shortened, not rejected: exactly the first kLabelMaxCharacters characters
    // remain. The program cannot be shortened into a name, so it becomes null while the rest of
    // the report is still relayed.
    EXPECT_EQ((*relayed)["data"]["title"], std::string(http::kLabelMaxCharacters, 'x'));
    EXPECT_TRUE((*relayed)["data"]["program"].is_null());
    EXPECT_EQ((*relayed)["data"]["position_seconds"], 3);
}
