// The schedule timer driven by a hand-set clock over a real database and real cinema states: weekly
// runs across both daylight-saving Sundays of Paris, late runs, overrides, the collision rules on
// cable and network, radio windows and the start-up radio music.

#include "core/db/support/log_capture.hpp"
#include "live/playback_manager.hpp"
#include "scheduling/recurrence_rule.hpp"
#include "scheduling/schedule_fixture.hpp"
#include "scheduling/schedule_service.hpp"
#include "live/interrupted_playback.hpp"
#include "live/library_records.hpp"
#include "scheduling/deferred_action.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace zorvel::scheduling {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

/// Records what the scheduler asks of the radio.
struct FakeRadio {
    // One load request as the scheduler made it; of the tracks only the titles are kept, in the
    // order received.
    struct Load {
        std::optional<std::int64_t> playlist_id;
        std::string name;
        std::vector<std::string> titles;
        std::optional<bool> shuffle;
        std::string repeat;
    };
    // Changes with load and stop; tests also set it back to "idle" by hand to let another
    // automatic start through.
    std::string state = "idle";
    std::vector<Load> loads;
    int stops = 0;

    // The callbacks hold this, so the FakeRadio must stay in place and outlive the service that
    // receives them.
    RadioControl control() {
        return {[this] { return state == "idle"; },
                [this](std::optional<std::int64_t> id, const std::string& name,
                       const std::vector<zorvel::store::RadioTrackInfo>& tracks, std::optional<bool> shuffle,
                       const std::string& repeat) {
                    std::vector<std::string> titles;
                    for (const auto& track : tracks) titles.push_back(track.title);
                    loads.push_back({id, name, titles, shuffle, repeat});
                    // From here on the idle callback answers false, which is how a second
                    // automatic start finds the radio busy.
                    state = "playing";
                },
                [this] {
                    ++stops;
                    state = "idle";
                }};
    }
};

// Joins a ScheduleService to two real playback managers, a fake radio and a hand-set clock. Time
// moves only through the clock and work runs only when the loop is polled, so each run happens at
// a known point of the test.
class FiringTest : public ScheduleDbTest {
protected:
    boost::asio::io_context loop;
    // Monday 1 June 2026, 06:00 UTC, which is 08:00 in Paris under summer time.
    std::shared_ptr<scheduler::ManualClock> clock = std::make_shared<scheduler::ManualClock>(utc(2026, 6, 1, 6, 0));
    std::vector<ordered_json> messages;
    /// Follows the launched classes when a test sets it (then build_service again).
    std::shared_ptr<ScheduledClassWatch> classes;
    // Declared after messages and before the two managers, which are built from it in declaration
    // order.
    live::Broadcast broadcast = [this](const ordered_json& m) { messages.push_back(m); };
    live::PlaybackManager cable{core::Channel::cable, loop.get_executor(), broadcast};
    live::PlaybackManager network{core::Channel::network, loop.get_executor(), broadcast};
    FakeRadio radio;
    bool autostart = true;
    // Declared last, so it is destroyed first, while the managers, radio and clock it refers to
    // still exist.
    std::unique_ptr<ScheduleService> service;

    FiringTest() {
        for (auto* manager : {&cable, &network}) {
            // Registered once for the life of the fixture. The callback reads classes at each
            // change, so a watch that is replaced or reset takes effect without a new
            // registration.
            manager->on_change([this](core::Channel channel, const live::CinemaState& state) {
                if (classes) classes->observe(channel, state);
            });
        }
    }

    void SetUp() override {
        ScheduleDbTest::SetUp();
        build_service();
    }
    void build_service() {
        ScheduleServiceOptions options;
        options.engine = engine;
        options.executor = loop.get_executor();
        options.clock = clock;
        options.zone = paris();
        // Anything but network gets cable, so the service launches on the same two managers the
        // tests inspect.
        options.launch.cinema = [this](core::Channel channel) -> live::PlaybackManager& {
            return channel == core::Channel::network ? network : cable;
        };
        options.launch.radio = radio.control();
        // Read through the fixture at call time, so a test can change autostart after the service
        // is built.
        options.radio_autostart_on_boot = [this] { return autostart; };
        options.classes = classes;
        // On a rebuild the new service is constructed before the old one is destroyed by the
        // assignment.
        service = std::make_unique<ScheduleService>(std::move(options));
    }
    // Also reached by tests that have already stopped the scheduler, so a second stop must do no
    // harm.
    void TearDown() override { service->stop_scheduler(); }

    /// Fires a schedule the way its job does: on the loop, which owns the states it launches on.
    void fire(std::int64_t id) {
        // The handler runs inside the poll below, before fire returns, so capturing by reference
        // is sound.
        boost::asio::post(loop, [&, id] { service->fire_schedule(id, clock->now()); });
        loop.poll();
        // poll() leaves the loop stopped once it has no work; without restart() the next poll
        // would run nothing.
        loop.restart();
    }
    void advance_to(Instant at) {
        // The clock moves before the wake, so the timer compares its jobs with the new time. Going
        // straight to a time past a run is how the tests make it late.
        clock->set(at);
        service->timer()->wake();
        loop.poll();
        loop.restart();
    }
    // Keeps only the messages that put a video or playlist on a channel, so that one launch counts
    // once and pauses, seeks and stops do not count.
    std::vector<std::string> load_causes() const {
        std::vector<std::string> out;
        for (const auto& m : messages) {
            const auto cause = m.value("cause", "");
            if (cause == "load" || cause == "load_playlist") out.push_back(cause);
        }
        return out;
    }
    ordered_json current_video(const live::PlaybackManager& m) const { return m.snapshot()["current_video"]; }
    // Counts every row of the table whatever its cause, marks of scheduled classes included.
    std::int64_t deferred_rows() { return count("playback_state"); }
    db::Row deferred_row() {
        db::Session s(engine);
        // The newest row; the table must not be empty, since the result is dereferenced unchecked.
        return *s.query_one("SELECT * FROM playback_state ORDER BY id DESC LIMIT 1");
    }
    ScheduleRecord reload(std::int64_t id) { return schedule(id); }
};

TEST_F(FiringTest, WeeklyRunsAcrossSpringForwardAndFallBackSundays) {
    const auto video = add_video("Dimanche");
    // Days count from Monday as 0, so 6 is Sunday.
    const auto id = add_weekly("video", video, R"({"days_of_week": [6], "time": "02:30"})");
    clock->set(utc(2026, 3, 28, 12, 0));
    service->start_scheduler();
    // 02:30 does not exist on 29 March: the run happens when the clocks jump to 03:00 (01:00 UTC).
    EXPECT_EQ(service->timer()->next_run_time(job_id(id)), utc(2026, 3, 29, 1, 0));
    // One second before the moved run: nothing may start early.
    advance_to(utc(2026, 3, 29, 0, 59, 59));
    EXPECT_TRUE(load_causes().empty());
    advance_to(utc(2026, 3, 29, 1, 0));
    EXPECT_EQ(current_video(cable)["id"], video);
    // The next Sunday is back at 02:30, now two hours ahead of UTC: 00:30 UTC. The shift of 29
    // March does not carry over.
    EXPECT_EQ(service->timer()->next_run_time(job_id(id)), utc(2026, 4, 5, 0, 30));

    // 02:30 happens twice on 25 October: one run, at the first (00:30 UTC), none at the second.
    service->stop_scheduler();
    cable.stop();
    // Cleared after the stop, so that load_causes counts October's launches alone.
    messages.clear();
    // The clock jumps while no timer runs, and the restarted scheduler then plans from 24 October.
    clock->set(utc(2026, 10, 24, 12, 0));
    service->start_scheduler();
    advance_to(utc(2026, 10, 25, 0, 30));
    advance_to(utc(2026, 10, 25, 1, 30));
    EXPECT_EQ(load_causes().size(), 1u);
    // On 1 November Paris is one hour ahead of UTC, so 02:30 falls at 01:30 UTC.
    EXPECT_EQ(service->timer()->next_run_time(job_id(id)), utc(2026, 11, 1, 1, 30));
}

TEST_F(FiringTest, OneTimeScheduleRunsLateWithinGraceAndIsSkippedBeyond) {
    const auto video = add_video("Ponctuel");
    const auto on_time = add_once("video", video, utc(2026, 6, 1, 7, 0));
    const auto too_late = add_once("video", video, utc(2026, 6, 1, 8, 0), "network");
    service->start_scheduler();
    // Thirty seconds late is within the grace. Having run, the one-time schedule becomes inactive
    // and loses its job.
    advance_to(utc(2026, 6, 1, 7, 0, 30));
    EXPECT_EQ(current_video(cable)["id"], video);
    EXPECT_FALSE(reload(on_time).active);
    EXPECT_FALSE(service->timer()->has_job(job_id(on_time)));

    // Two minutes late is past the grace: the job goes without launching anything.
    advance_to(utc(2026, 6, 1, 8, 2));
    EXPECT_TRUE(current_video(network).is_null());
    EXPECT_TRUE(reload(too_late).active) << "a skipped run leaves the schedule as it was";
    EXPECT_FALSE(service->timer()->has_job(job_id(too_late)));
}

TEST_F(FiringTest, CollisionRulesOnEachChannelState) {
    const auto manual = add_video("Manuel", "Cardio", 3000.0);
    const auto target = add_video("Programmé");
    const auto other = add_video("Autre");
    // One starting state of a channel and its expected outcome. An empty row_cause means that no
    // playback_state row may be written.
    struct Case {
        const char* name;
        std::string channel;
        std::function<void(live::PlaybackManager&)> prepare;
        bool launches;
        std::optional<std::string> row_cause;
    };
    const auto playing = [&](live::PlaybackManager& m) {
        m.load(live::VideoRecord{manual, "Manuel", 3000.0, {}, {}});
        // The position a remembered video must carry, checked to the decimal in the row below.
        m.report_position(754.2);
    };
    const auto paused = [&](live::PlaybackManager& m) {
        playing(m);
        m.pause();
    };
    const auto coach = [&](live::PlaybackManager& m) {
        m.load_audio_course({.id = 5, .title = "Cours", .program = {}, .background_id = {}, .background_title = {},
                             .background_is_image = false, .tracks = {{.id = 1, .number = 1, .title = "Piste", .duration_seconds = 60.0}}});
    };
    // The first of two videos has ended, so the playlist is between videos: nothing is playing
    // that would need remembering.
    const auto playlist_waiting = [&](live::PlaybackManager& m) {
        m.load_playlist(9, "Matin", {{manual, "Manuel", 3000.0, {}, {}}, {other, "Autre", 600.0, {}, {}}});
        m.video_ended();
    };
    const auto idle = [](live::PlaybackManager&) {};
    // Cable gives way to the schedule but remembers what it was showing, network keeps its manual
    // video, and a coach session holds on either channel. A channel with nothing under way simply
    // launches.
    const std::vector<Case> cases = {
        {"cable playing: remembered then replaced", "cable", playing, true, "schedule"},
        {"cable paused: remembered then replaced", "cable", paused, true, "schedule"},
        {"network playing: manual wins", "network", playing, false, std::nullopt},
        {"coach mode: deferred", "cable", coach, false, "coach_priority"},
        {"coach mode on network: deferred", "network", coach, false, "coach_priority"},
        {"playlist waiting period: launches", "cable", playlist_waiting, true, std::nullopt},
        {"waiting screen: launches", "network", idle, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& manager = c.channel == "network" ? network : cable;
        manager.stop();
        // Each case starts from an empty table, so the expected count is exactly 0 or 1.
        exec_insert("DELETE FROM playback_state", {});
        c.prepare(manager);
        // The timer is never started in this test; the run time an hour ahead plays no part,
        // because fire launches the schedule directly.
        const auto id = add_once("video", target, clock->now() + 1h, c.channel);
        fire(id);
        const auto video = current_video(manager);
        // Compared with the target and not just with null, because a manual video that stays on
        // screen must count as no launch.
        EXPECT_EQ(!video.is_null() && video["id"] == target, c.launches);
        ASSERT_EQ(deferred_rows(), c.row_cause ? 1 : 0);
        if (!c.row_cause) continue;
        const auto row = deferred_row();
        EXPECT_EQ(row.get_opt_text("cause"), c.row_cause);
        EXPECT_EQ(row.get_text("channel"), c.channel);
        // The two causes store opposite things: "schedule" keeps the video that was pushed aside
        // and its position, "coach_priority" keeps the target that could not start.
        if (*c.row_cause == "schedule") {
            EXPECT_EQ(row.get_opt_int("video_id"), manual);
            EXPECT_DOUBLE_EQ(*row.get_opt_double("position_seconds"), 754.2);
        } else {
            EXPECT_EQ(row.get_opt_text("target_type"), "video");
            EXPECT_EQ(row.get_opt_int("target_id"), target);
        }
    }
}

TEST_F(FiringTest, PlaylistTargetsAndMissingTargets) {
    const auto a = add_video("A"), b = add_video("B");
    // B comes first although A was created first, so the check on current_video proves that
    // playlist order is used, not the order of the ids.
    const auto playlist = add_playlist("Matin", {b, a});
    const auto id = add_once("playlist", playlist, clock->now() + 1h);
    fire(id);
    const auto state = cable.snapshot();
    EXPECT_EQ(state["playlist_id"], playlist);
    EXPECT_EQ(state["current_video"]["id"], b);

    zorvel::testing::LogCapture log("zorvel.scheduler");
    // Empties the channel, so that the null check at the end shows the missing targets loaded
    // nothing.
    cable.stop();
    fire(add_once("video", 404, clock->now() + 1h));
    fire(add_once("playlist", 405, clock->now() + 1h));
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"Cible programmée introuvable : vidéo 404",
                                        "Cible programmée introuvable : playlist 405"}));
    EXPECT_TRUE(current_video(cable).is_null());
}

TEST_F(FiringTest, OverridesOfTheScheduledDay) {
    const auto video = add_video("Habituel");
    const auto replacement = add_video("Remplaçant");
    // Every day at 00:00 Paris (22:00 UTC the day before).
    const auto id = add_weekly("video", video, R"({"days_of_week": [0, 1, 2, 3, 4, 5, 6], "time": "00:00"})", "network");
    // Overrides name the Paris day. The run at 22:00 UTC on 1 June belongs to 2 June, so matching
    // on the UTC date would pick the wrong occurrence.
    add_override(id, "2026-06-02", "cancelled");
    add_override(id, "2026-06-03", "replaced", "video", replacement);
    zorvel::testing::LogCapture log("zorvel.scheduler");
    service->start_scheduler();

    advance_to(utc(2026, 6, 1, 22, 0, 30));  // 2 June, 30 s late: still the 2nd
    EXPECT_TRUE(current_video(network).is_null());
    const auto infos = log.messages(spdlog::level::info);
    // Searched for among all the messages, since the start of the scheduler logs at the same
    // level.
    EXPECT_NE(std::find(infos.begin(), infos.end(),
                        fmt::format("Programmation {} : occurrence du 2026-06-02 annulée (override), non lancée", id)),
              infos.end());

    advance_to(utc(2026, 6, 2, 22, 0));  // 3 June: replaced, on the schedule's channel
    EXPECT_EQ(current_video(network)["id"], replacement);
    network.stop();  // else the video still shown on network would win over the next run
    advance_to(utc(2026, 6, 3, 22, 0));  // 4 June: the schedule's own target
    EXPECT_EQ(current_video(network)["id"], video);
}

TEST_F(FiringTest, RadioWindowLoadsItsPlaylistAndGivesBackTheDefaultMusic) {
    const auto t1 = add_radio_track("Un"), t2 = add_radio_track("Deux");
    // Listed as t2 then t1, the reverse of creation, so the titles show whether playlist order is
    // kept.
    const auto window = add_radio_playlist("Fenêtre", false, {t2, t1});
    const auto id = add_weekly("radio_playlist", window,
                               R"({"days_of_week": [0], "time": "10:00", "end_time": "12:00"})", "radio");
    service->start_scheduler();  // Monday 1 June, 08:00 Paris
    // A window has two jobs under separate names, one for its start and one for its end.
    EXPECT_TRUE(service->timer()->has_job(job_id_end(id)));

    // 08:00 UTC is 10:00 in Paris, the start of the window.
    advance_to(utc(2026, 6, 1, 8, 0));
    ASSERT_EQ(radio.loads.size(), 1u);
    EXPECT_EQ(radio.loads[0].playlist_id, window);
    EXPECT_EQ(radio.loads[0].titles, (std::vector<std::string>{"Deux", "Un"}));
    EXPECT_EQ(radio.loads[0].repeat, "playlist");
    // No value rather than false: the scheduler passes on no shuffle choice for a window.
    EXPECT_EQ(radio.loads[0].shuffle, std::nullopt);

    // No default playlist: the whole library, shuffled.
    advance_to(utc(2026, 6, 1, 10, 0));
    ASSERT_EQ(radio.loads.size(), 2u);
    EXPECT_EQ(radio.loads[1].playlist_id, std::nullopt);
    EXPECT_EQ(radio.loads[1].name, "Toute la bibliothèque");
    EXPECT_EQ(radio.loads[1].shuffle, true);

    // With a default playlist: that one.
    const auto ambiance = add_radio_playlist("Ambiance", true, {t1});
    // The clock jumps a week to the end of the next window. That window's start is then two hours
    // late and skipped, so only the end job adds a load: three in all, not four.
    advance_to(utc(2026, 6, 8, 10, 0));
    ASSERT_EQ(radio.loads.size(), 3u);
    EXPECT_EQ(radio.loads[2].playlist_id, ambiance);

    // Empty library and no default: the radio stops.
    exec_insert("DELETE FROM radio_playlists WHERE id = ?", {ambiance});
    exec_insert("DELETE FROM radio_tracks", {});
    // Calls the end directly instead of moving to another Monday; with nothing left to play it
    // must stop the radio, not load an empty list.
    service->fire_schedule_end(id);
    EXPECT_EQ(radio.stops, 1);
}

TEST_F(FiringTest, SyncKeepsTheJobsInStepWithTheSchedule) {
    const auto playlist = add_radio_playlist("Fenêtre", false, {add_radio_track("Un")});
    const auto id = add_weekly("radio_playlist", playlist,
                               R"({"days_of_week": [0], "time": "10:00", "end_time": "12:00"})", "radio");
    service->start_scheduler();
    auto s = reload(id);
    ASSERT_TRUE(service->timer()->has_job(job_id(id)));
    ASSERT_TRUE(service->timer()->has_job(job_id_end(id)));

    s.recurrence_rule = R"({"days_of_week": [0], "time": "10:00", "mode": "24_7"})";
    // The job follows the record passed in; s is a changed copy that is never written back to the
    // database.
    service->sync_schedule_job(s);
    // In 24_7 mode the start job stays, but there is no end to plan, so the earlier end job must
    // be removed.
    EXPECT_TRUE(service->timer()->has_job(job_id(id)));
    EXPECT_FALSE(service->timer()->has_job(job_id_end(id)));

    s.recurrence_rule = R"({"days_of_week": [0], "time": "10:00", "end_time": "12:00"})";
    service->sync_schedule_job(s);
    EXPECT_TRUE(service->timer()->has_job(job_id_end(id)));
    // The rule still has an end_time, but a video target gets no end job.
    s.target_type = "video";
    service->sync_schedule_job(s);
    EXPECT_FALSE(service->timer()->has_job(job_id_end(id)));

    s.active = false;
    service->sync_schedule_job(s);
    EXPECT_TRUE(service->timer()->job_names().empty());

    s.active = true;
    s.schedule_type = "once";
    // One second in the past, even though that is within the grace of a job already planned:
    // syncing does not plan a run that is over.
    s.run_at = clock->now() - 1s;
    service->sync_schedule_job(s);
    EXPECT_TRUE(service->timer()->job_names().empty()) << "a past one-time schedule gets no job";

    service->stop_scheduler();
    // With the scheduler stopped both calls must do nothing. The reloaded record is still active
    // and weekly, since the changes to s were never saved.
    service->sync_schedule_job(reload(id));
    service->remove_schedule_job(id);
    EXPECT_EQ(service->timer(), nullptr);
}

TEST_F(FiringTest, AnUnreadableStoredRuleCostsOnlyItsOwnJob) {
    const auto video = add_video("V");
    // Not valid JSON, so the rule cannot be read at all.
    const auto broken = add_weekly("video", video, "{days: lundi}");
    const auto fine = add_weekly("video", video, R"({"days_of_week": [1], "time": "09:00"})");
    zorvel::testing::LogCapture log("zorvel.scheduler");
    service->start_scheduler();
    EXPECT_FALSE(service->timer()->has_job(job_id(broken)));
    EXPECT_TRUE(service->timer()->has_job(job_id(fine)));
    const auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start is compared, which leaves the parser's own details in the parenthesis free.
    EXPECT_TRUE(errors[0].starts_with(fmt::format("Programmation {} ignorée : règle de récurrence invalide (", broken)));
    // The total is 2 although one job was made: it counts the active schedules read, not those
    // planned.
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "Scheduler démarré, 2 programmation(s) active(s) rechargée(s)");
}

TEST_F(FiringTest, StartUpRadioMusic) {
    zorvel::testing::LogCapture log("zorvel.scheduler");
    service->autostart_default_radio_playlist();
    EXPECT_TRUE(radio.loads.empty());
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "Auto-démarrage radio : bibliothèque vide, rien à lancer");

    const auto track = add_radio_track("Un");
    service->autostart_default_radio_playlist();
    ASSERT_EQ(radio.loads.size(), 1u);
    EXPECT_EQ(radio.loads[0].name, "Toute la bibliothèque");

    service->autostart_default_radio_playlist();
    EXPECT_EQ(radio.loads.size(), 1u) << "a radio that plays is left alone";

    // The fake stays "playing" after a load, so it is set idle by hand for the next start to get
    // through.
    radio.state = "idle";
    const auto ambiance = add_radio_playlist("Ambiance", true, {track});
    service->autostart_default_radio_playlist();
    ASSERT_EQ(radio.loads.size(), 2u);
    EXPECT_EQ(radio.loads[1].playlist_id, ambiance);
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "Auto-démarrage radio : playlist d'ambiance par défaut « Ambiance »");

    radio.state = "idle";
    autostart = false;
    // The radio is idle and a default playlist exists, so only the switched-off option holds the
    // music back.
    service->autostart_default_radio_playlist();
    EXPECT_EQ(radio.loads.size(), 2u);
}

}  // namespace
}  // namespace zorvel::scheduling

namespace zorvel::scheduling {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// Adds a ScheduledClassWatch, which keeps a mark in playback_state while a scheduled class plays.
// A mark still there at the next start means the service was cut off: the class is launched again
// within the grace, or offered at its last position after it.
class ScheduledClassTest : public FiringTest {
protected:
    void SetUp() override {
        // Skips FiringTest::SetUp on purpose: follow_classes builds the service itself, with the
        // watch already in its options.
        ScheduleDbTest::SetUp();
        follow_classes();
    }
    // A new watch, as a new process of the service has; every position is saved.
    void follow_classes() {
        classes = std::make_shared<ScheduledClassWatch>(
            ScheduledClassWatchOptions{.engine = engine, .workers = {}, .clock = clock, .position_period = 0ms});
        build_service();
    }
    // Runs the work on the loop and returns when it is done, so tests can capture locals by
    // reference and check the database straight after.
    void on_loop(const std::function<void()>& work) {
        boost::asio::post(loop, work);
        loop.poll();
        loop.restart();
    }
    // Started on the loop, because the start may launch a late class on the managers that the loop
    // owns.
    void start() { on_loop([&] { service->start_scheduler(); }); }
    std::optional<db::Row> mark() {
        db::Session s(engine);
        return s.query_one("SELECT * FROM playback_state WHERE cause = 'scheduled_class'");
    }
    // What a channel would propose to take up again, or JSON null. It reads the table that also
    // holds the marks, so a live mark must not show up here.
    ordered_json offer(core::Channel channel = core::Channel::cable) {
        db::Session s(engine);
        return live::interrupted_state(s, channel);
    }
    // What a kill -9 leaves: the marks stay; the next process starts with idle channels.
    void hard_stop() {
        // The watch goes first: the two channel stops below then reach no observer and cannot
        // erase the mark. The service is destroyed without stop_scheduler, since a clean stop
        // would remove the mark too.
        classes.reset();
        service.reset();
        cable.stop();
        network.stop();
        messages.clear();
        follow_classes();
    }
};

TEST_F(ScheduledClassTest, TheMarkFollowsTheScheduledClassAndGoesWithIt) {
    const auto a = add_video("A");
    const auto b = add_video("B");
    const auto playlist = add_playlist("Série", {a, b});
    const auto weekly = add_weekly("playlist", playlist, R"({"days_of_week": [0], "time": "09:00"})");
    start();
    advance_to(utc(2026, 6, 1, 7, 0));
    ASSERT_EQ(current_video(cable)["id"], a);
    auto row = mark();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get_text("target_type"), "playlist");
    EXPECT_EQ(row->get_int("target_id"), playlist);
    EXPECT_EQ(row->get_opt_int("video_id"), a);
    EXPECT_TRUE(offer().is_null()) << "a class that plays is no deferred action";

    // The watch saves with a period of 0 ms, so the new position is in the row as soon as on_loop
    // returns.
    on_loop([&] { cable.seek(300); });
    EXPECT_EQ(mark()->get_opt_double("position_seconds"), 300.0);
    on_loop([&] { cable.next_video(); });
    EXPECT_EQ(mark()->get_opt_int("video_id"), b) << "the mark follows the playlist";

    // A deferred action written while the class plays leaves the mark alone, and the other way round.
    {
        db::Session s(engine);
        // Both kinds of row share playback_state, so this shows that writing one does not replace
        // the other.
        remember_interrupted_video(s, "cable", a, 12.0);
    }
    EXPECT_TRUE(mark());
    EXPECT_EQ(offer()["video_id"], a);

    // Whatever ends the class ends its mark: a stop, a video loaded over it, the end, a clean stop.
    const std::vector<std::pair<std::string, std::function<void()>>> endings = {
        {"stop", [&] { cable.stop(); }},
        {"another video",
         [&] {
             db::Session s(engine);
             cable.load(*live::find_video(s, a));
         }},
        {"the end", [&] { cable.video_ended(); }},
        {"the service stopped", [&] { service->stop_scheduler(); }},
    };
    on_loop([&] { cable.stop(); });
    EXPECT_FALSE(mark());
    const auto video_schedule = add_once("video", b, utc(2026, 6, 1, 8, 0));
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        if (!service->running()) start();
        // Firing a one-time schedule makes it inactive, so it is activated again for each ending.
        exec_insert("UPDATE schedules SET active = 1 WHERE id = ?", {video_schedule});
        on_loop([&] { service->fire_schedule(video_schedule, clock->now()); });
        ASSERT_EQ(current_video(cable)["id"], b);
        ASSERT_TRUE(mark());
        on_loop(end);
        EXPECT_FALSE(mark());
        // Some endings leave a video on cable: the loaded one, or the class itself when only the
        // service stops. Left there, it would be remembered as a deferred action by the next
        // launch.
        on_loop([&] { cable.stop(); });
    }
    EXPECT_EQ(offer()["video_id"], a) << "the deferred action outlives the marks";
    (void)weekly;
}

TEST_F(ScheduledClassTest, AClassCutOffIsLaunchedAgainWithinGraceAndOfferedPastIt) {
    const auto video = add_video("Hebdo");
    add_weekly("video", video, R"({"days_of_week": [0], "time": "09:00"})");
    start();
    advance_to(utc(2026, 6, 1, 7, 0));
    ASSERT_EQ(current_video(cable)["id"], video);
    on_loop([&] { cable.seek(254.2); });

    // Back 40 seconds after the launch: the run is late but within its grace, so it happens again.
    hard_stop();
    // The new watch finds the mark, and the run of 07:00 is 40 seconds late, so the class is
    // launched again instead of offered.
    clock->set(utc(2026, 6, 1, 7, 0, 40));
    start();
    EXPECT_EQ(current_video(cable)["id"], video);
    EXPECT_EQ(cable.snapshot()["state"], "playing");
    EXPECT_TRUE(offer().is_null());
    ASSERT_TRUE(mark()) << "the class launched again is followed again";
    // The second launch is a new class with its own position, so it is moved again before the next
    // cut.
    on_loop([&] { cable.seek(254.2); });

    // Back five minutes after that launch: offered where it was, nothing starts by itself.
    hard_stop();
    // Now 5 minutes 40 seconds after the scheduled time, past the grace, so the weekly run is not
    // repeated either.
    clock->set(utc(2026, 6, 1, 7, 5, 40));
    start();
    EXPECT_TRUE(current_video(cable).is_null());
    const auto row = offer();
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row["cause"], std::string(store::CAUSE_SERVICE_INTERRUPTED));
    EXPECT_EQ(row["video_id"], video);
    EXPECT_EQ(row["position_seconds"], 254.2);
    // The mark has become an offer, so the next start will not handle the same cut twice.
    EXPECT_FALSE(mark());

    // A clean stop after a launch leaves nothing to take up.
    advance_to(utc(2026, 6, 8, 7, 0));
    ASSERT_EQ(current_video(cable)["id"], video);
    // The clean stop removes the mark while the class is still on cable, so the hard stop after it
    // leaves nothing to recover.
    service->stop_scheduler();
    hard_stop();
    // Started again past the run's grace, so that the weekly run itself is not due again.
    clock->set(utc(2026, 6, 8, 7, 2));
    start();
    EXPECT_TRUE(current_video(cable).is_null());
    EXPECT_EQ(offer()["video_id"], video) << "only the earlier offer stays";
}

}  // namespace
}  // namespace zorvel::scheduling
