// Announcement rules firing through the running service: an every-2-tracks rule at the player's track
// ends, a fixed-time rule on a clock the test drives, and the timer asleep while no rule needs it.
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "platform/scheduler/local_zone.hpp"
#include "radio/announcement_timer.hpp"
#include "support/poll.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
using nlohmann::ordered_json;

namespace {

// The members are built in the order they are declared, and the order matters: the clock must
// exist before the service is configured with it, and the client and the socket need a service
// that already runs. The socket is open before a test sends anything, so the states its requests
// cause can be read from it.
struct RuleService {
    // The start is 07:00:05 UTC, a few seconds into a minute. Advancing by one minute therefore
    // lands at 07:01:05, well inside the next minute and not on its edge.
    std::shared_ptr<scheduler::ManualClock> clock = std::make_shared<scheduler::ManualClock>(
        scheduler::Instant(std::chrono::sys_days(std::chrono::year{2026} / 12 / 15) + std::chrono::hours(7) +
                           std::chrono::seconds(5)));
    test::TestService service{test::TestServiceOptions{
        .env = {}, .frontend = false, .prepare = {}, .configure = [this](app::ApplicationOptions& o) {
            o.schedule_clock = clock;
            // Rules are judged on the driven clock, but the checks themselves come in real time,
            // so a short period keeps the waits short.
            o.radio_timing.announcement_check_period = std::chrono::milliseconds(20);
        }}};
    test::HttpClient client = service.client();
    test::WsClient ws{service.port(), "/ws/playback"};

    // Uses a session of its own and commits before returning, so the service's sessions can read
    // the row. The insert goes past the HTTP routes, so rules are created with `post` instead: the
    // route is what tells the timer of a change.
    std::int64_t insert(const std::string& sql, std::vector<db::Value> values) {
        db::Session s(service.app().engine());
        const auto id = s.execute(sql, std::move(values)).last_insert_id;
        s.commit();
        return id;
    }
    // The row is enabled, so rules may pick it. Each test seeds one announcement, which makes the
    // choice certain.
    std::int64_t seed_announcement(const std::string& description) {
        return insert("INSERT INTO radio_announcements (file_path, description, enabled, imported_at) VALUES (?, ?, 1, ?)",
                      {"/nowhere/" + description + ".m4a", description, db::utc_now_text()});
    }
    test::HttpResult post(const std::string& target, const ordered_json& body) {
        return client.request("POST", target, {{"Content-Type", "application/json"}}, body.dump());
    }
    /// The next radio state message matching `accept`; fails after a generous time without one.
    ordered_json await_radio(const std::function<bool(const ordered_json&)>& accept) {
        // Messages that do not match are consumed and lost, so a test must wait for states in the
        // order they are sent.
        for (int i = 0; i < 200; ++i) {
            const auto message = ws.receive_json(std::chrono::seconds(30));
            if (!message) break;
            // The channel and the data are checked first because `accept` looks straight into the
            // radio state.
            if (message->value("channel", "") == "radio" && message->contains("data") && accept((*message)["data"]))
                return (*message)["data"];
        }
        ADD_FAILURE() << "no matching radio state";
        return {};
    }
    static bool announcing(const ordered_json& data) { return !data["current_announcement"].is_null(); }
    bool timer_waiting_for_rules() {
        bool waiting = false;
        // The timer is read on the service's loop, not from the test's thread. The local is
        // written by reference, which relies on `on_loop` returning only once the callback has
        // run.
        service.on_loop([&] { waiting = service.app().announcement_timer().waiting_for_rules(); });
        return waiting;
    }
    /// Whether the timer reaches `waiting` within a generous time (its checks run every 20 ms here).
    bool timer_becomes(bool waiting) {
        return test::poll_until([&] { return timer_waiting_for_rules() == waiting; }, std::chrono::seconds(30),
                                std::chrono::milliseconds(5));
    }
};

TEST(AnnouncementRules, TimerSleepsWithoutTimedRulesUntilTheRulesChange) {
    RuleService s;
    EXPECT_TRUE(s.timer_becomes(true));
    // The route's change reaches the loop before its answer does: the timer is awake when it comes.
    const auto rule = s.post("/api/radio/announcement-rules", {{"rule_type", "every_x_minutes"}, {"interval_minutes", 15}});
    ASSERT_EQ(rule.status, 201);
    // Read once and not polled: a poll would also accept a timer that woke after the answer.
    EXPECT_FALSE(s.timer_waiting_for_rules());
    ASSERT_EQ(s.client.request("PUT", "/api/radio/announcement-rules/" + std::to_string(rule.json()["id"].get<int>()),
                               {{"Content-Type", "application/json"}},
                               ordered_json{{"rule_type", "every_x_minutes"}, {"interval_minutes", 15}, {"enabled", false}}.dump())
                  .status,
              200);
    EXPECT_TRUE(s.timer_becomes(true));  // a disabled rule needs no check
    ASSERT_EQ(s.client.request("DELETE", "/api/radio/announcement-rules/" + std::to_string(rule.json()["id"].get<int>())).status,
              200);
    EXPECT_TRUE(s.timer_becomes(true));
}

TEST(AnnouncementRules, EveryTwoTracksWaitsForTheSecondTrackEnd) {
    RuleService s;
    const auto announcement = s.seed_announcement("Pause");
    std::vector<std::int64_t> tracks;
    for (const char* title : {"A", "B", "C"}) {
        tracks.push_back(s.insert("INSERT INTO radio_tracks (file_path, title, cover_source, source, imported_at) "
                                  "VALUES (?, ?, 'none', 'upload', ?)",
                                  {std::string("/nowhere/") + title, std::string(title), db::utc_now_text()}));
    }
    const auto playlist = s.post("/api/radio/playlists", {{"name", "P"}, {"track_ids", tracks}}).json()["id"];
    ASSERT_EQ(s.post("/api/radio/announcement-rules", {{"rule_type", "every_n_tracks"}, {"n_tracks", 2}}).status, 201);
    s.ws.send_json({{"command", "load_radio_playlist"}, {"params", {{"channel", "radio"}, {"playlist_id", playlist}, {"shuffle", false}}}});
    // The track can still be null before the load, hence the type check. Waiting for A also makes
    // sure the first track end is not sent ahead of the load.
    s.await_radio([](const ordered_json& d) { return d["current_track"].is_object() && d["current_track"]["title"] == "A"; });
    s.ws.send_json({{"command", "radio_track_ended"}, {"params", {{"channel", "radio"}}}});
    const auto second = s.await_radio([](const ordered_json& d) { return d["current_track"]["title"] == "B"; });
    // One end of the two needed: the radio just moves on to B.
    EXPECT_TRUE(second["current_announcement"].is_null());
    s.ws.send_json({{"command", "radio_track_ended"}, {"params", {{"channel", "radio"}}}});
    const auto announced = s.await_radio(&RuleService::announcing);
    EXPECT_EQ(announced["current_announcement"]["id"], announcement);
    EXPECT_EQ(announced["current_announcement"]["mode"], "wait_end");
}

TEST(AnnouncementRules, FixedTimeFiresInItsMinuteOnTheDrivenClock) {
    RuleService s;
    const auto announcement = s.seed_announcement("Hydratation");
    // Rule times are local, so the minute is worked out in the local zone: 07:01 UTC reads "08:01"
    // in a zone one hour ahead. It has not come yet, so nothing can fire before the clock is
    // advanced.
    const auto next_minute = radio::local_minute(s.clock->now() + std::chrono::minutes(1), scheduler::local_zone());
    ASSERT_EQ(s.post("/api/radio/announcement-rules", {{"rule_type", "fixed_times"}, {"times_of_day", {next_minute.hhmm}}})
                  .status,
              201);
    s.clock->advance(std::chrono::minutes(1));
    const auto announced = s.await_radio(&RuleService::announcing);
    EXPECT_EQ(announced["current_announcement"]["id"], announcement);
    EXPECT_EQ(announced["current_announcement"]["mode"], "duck");
    EXPECT_EQ(announced["state"], "announcing");  // played over an idle radio
}

TEST(AnnouncementRules, IntervalRuleWaitsWhileAnAnnouncementPlays) {
    RuleService s;
    s.seed_announcement("Rappel");
    ASSERT_EQ(s.post("/api/radio/announcement-rules", {{"rule_type", "every_x_minutes"}, {"interval_minutes", 15}}).status,
              201);
    // A fixed time of the current minute, created after it: when it fires, the check went past the
    // interval rule first and started its interval.
    const auto now = radio::local_minute(s.clock->now(), scheduler::local_zone());
    ASSERT_EQ(s.post("/api/radio/announcement-rules", {{"rule_type", "fixed_times"}, {"times_of_day", {now.hhmm}}}).status,
              201);
    s.await_radio(&RuleService::announcing);
    s.clock->advance(std::chrono::minutes(20));  // due while the announcement plays: it must wait for its end
    s.ws.send_json({{"command", "announcement_ended"}, {"params", {{"channel", "radio"}}}});
    // Seeing the first announcement gone makes sure the next announcing state belongs to a new
    // one.
    s.await_radio([](const ordered_json& d) { return d["current_announcement"].is_null(); });
    // The driven clock now reads 07:20:05, past the minute of the fixed time, so this one can only
    // come from the interval rule, whose 15 minutes are over.
    const auto fired = s.await_radio(&RuleService::announcing);
    EXPECT_EQ(fired["current_announcement"]["mode"], "duck");
}

}  // namespace
