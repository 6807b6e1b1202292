// Another connection holds SQLite's write lock for seconds: the loop keeps serving every client while the
// work that needs the lock waits for it, then completes in order with nothing lost.
#include "core/db/engine.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <thread>

using namespace zorvel;
using nlohmann::ordered_json;
using test::TestService;
using test::WsClient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// How long the write lock is held. The load must be announced within HOLD - 1s, that is 4 s, so
// its arrival proves that it did not wait for the release.
constexpr auto HOLD = 5s;

struct Client {
    WsClient ws;
    explicit Client(std::uint16_t port) : ws(port, "/ws/playback") {
        for (int i = 0; i < 4; ++i) ws.receive_json();  // boot_id, then cable, network and radio
    }
    void send(const std::string& command, ordered_json params) {
        ws.send_json({{"command", command}, {"params", std::move(params)}});
    }
    // Reads until a state change with this cause and channel arrives, and throws away everything
    // before it, so calls must follow the order in which the events are expected. The deadline
    // covers the whole search: with 4 s allowed and an unrelated message after 1 s, the next read
    // gets 3 s. Gives nullopt when time runs out.
    std::optional<ordered_json> next_cause(const std::string& cause, const std::string& channel,
                                           std::chrono::milliseconds timeout = 20s) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            auto m = ws.receive_json(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!m) return std::nullopt;
            if ((*m)["event"] == "state_change" && (*m)["cause"] == cause && (*m)["channel"] == channel) return m;
        }
        return std::nullopt;
    }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(BusyDatabase, TheLoopServesEveryoneWhileAnotherConnectionHoldsTheWriteLock) {
    TestService service({.configure = [](app::ApplicationOptions& o) {
        o.playback_timing.position_period = 100ms;
        o.playback_timing.position_freshness = 600s;  // one report keeps the network ticks flowing throughout
    }});
    const auto engine = service.app().engine();
    {
        db::Session s(engine);
        const auto now = db::utc_now_text();
        // One video for each role: 7 is loaded on cable and scheduled, 8 plays on the network
        // channel, and 9 belongs to the interrupted row below.
        for (int id : {7, 8, 9}) {
            s.execute("INSERT INTO videos (id, file_path, title, duration_seconds, program, imported_at, source) "
                      "VALUES (?, ?, ?, 3600.0, 'Cardio', ?, 'upload')",
                      {id, "/videos/v" + std::to_string(id) + ".mp4", "Cours " + std::to_string(id), now});
        }
        // The interrupted playback that the resume request needs. Resuming has to remove this row,
        // which is a write, so that request also waits for the lock.
        s.execute("INSERT INTO playback_state (video_id, position_seconds, cause, channel, interrupted_at) "
                  "VALUES (9, 30.0, 'schedule', 'network', ?)",
                  {now});
        s.commit();
    }
    // The network channel plays and ticks; a separate client watches its ticks.
    Client network(service.port());
    network.send("load", {{"video_id", 8}, {"channel", "network"}});
    ASSERT_TRUE(network.next_cause("load", "network"));
    // Ticks start from a reported position, so the load comes first and one report follows.
    // Waiting for the first tick makes sure the watcher measures a running stream and not its
    // start.
    network.send("report_position", {{"position_seconds", 1.0}, {"channel", "network"}});
    ASSERT_TRUE(network.next_cause("position_tick", "network"));

    std::atomic<bool> holding{true};
    std::atomic<double> worst_health{0}, worst_tick_gap{0};
    std::atomic<int> health_answers{0};
    std::thread health_probe([&] {
        auto client = service.client();
        while (holding) {
            const auto start = Clock::now();
            const auto status = client.get("/api/health").status;
            const double took = seconds(Clock::now() - start);
            if (status == 200) ++health_answers;
            // A failed answer is recorded as 1e9 seconds, so it breaks the limit checked at the
            // end instead of passing for a quick one. Only this thread writes the value, so
            // reading it and then storing the maximum loses nothing.
            worst_health = std::max(worst_health.load(), status == 200 ? took : 1e9);
            std::this_thread::sleep_for(50ms);  // a probe's pace, not a wait for an event
        }
    });
    // From here until the join, this thread is the one that reads the `network` socket. Its 10 s
    // wait is longer than the hold, so a stall of that length is measured as a gap; complete
    // silence is recorded as 1e9.
    std::thread tick_watch([&] {
        auto last = Clock::now();
        while (holding) {
            if (!network.next_cause("position_tick", "network", 10s)) {
                worst_tick_gap = 1e9;
                return;
            }
            const auto now = Clock::now();
            worst_tick_gap = std::max(worst_tick_gap.load(), seconds(now - last));
            last = now;
        }
    });

    // A second connection of its own takes the write lock and keeps it.
    auto holder_engine = db::Engine::create(service.app().settings().database_url);
    db::Session holder(holder_engine);
    // Setting the title to itself changes no data, but it is a write, so SQLite gives this
    // connection the write lock until the commit below. The separate engine keeps the lock outside
    // the service's own connections.
    holder.execute("UPDATE videos SET title = title WHERE id = 7");
    const auto held_at = Clock::now();

    Client remote(service.port());
    // Both commands go out on one connection without waiting. The load's activity row needs the
    // lock, and the stop may not overtake it.
    remote.send("load", {{"video_id", 7}});
    remote.send("stop", ordered_json::object());
    // The two requests run on threads of their own because each blocks until the lock is released,
    // and this thread is the one that has to release it.
    auto schedule = std::async(std::launch::async, [&] {
        return service.client().request("POST", "/api/schedule", {{"content-type", "application/json"}},
                                        ordered_json{{"target_type", "video"},
                                                     {"target_id", 7},
                                                     {"schedule_type", "recurring"},
                                                     {"days_of_week", {0, 2}},
                                                     {"time_of_day", "09:30"}}
                                            .dump());
    });
    auto resume = std::async(std::launch::async, [&] {
        return service.client().request("POST", "/api/playback/interrupted/resume?channel=network");
    });
    // The load's lookups only read: its state goes out at once, only its activity row waits.
    const auto load = remote.next_cause("load", "cable", HOLD - 1s);
    EXPECT_TRUE(load) << "the load is announced while the lock is held";

    // Sleeps for what is left of the hold: if the load was announced after 0.3 s, about 4.7 s
    // remain.
    std::this_thread::sleep_for(HOLD - (Clock::now() - held_at));  // the hold itself is what is tested
    holder.commit();
    const auto released_at = Clock::now();

    const auto stop = remote.next_cause("stop", "cable");
    ASSERT_TRUE(stop) << "the stop queued behind the waiting load runs after the release";
    EXPECT_GE(Clock::now(), released_at);
    const auto schedule_answer = schedule.get();
    EXPECT_EQ(schedule_answer.status, 200) << schedule_answer.body;
    const auto resume_answer = resume.get();
    EXPECT_EQ(resume_answer.status, 200) << resume_answer.body;
    // The flag falls after both waiting requests have answered, so the probes also cover the
    // moment when the delayed writes go through. The watcher sees it at its next tick.
    holding = false;
    health_probe.join();
    tick_watch.join();

    std::cout << "[ figures ] worst /api/health " << worst_health << " s over " << health_answers
              << " answers; worst gap between network position ticks " << worst_tick_gap << " s during a "
              << seconds(released_at - held_at) << " s hold\n";
    // Guards the limits below against an empty measurement: without any answer the worst time
    // would still be 0 and would pass.
    EXPECT_GT(health_answers, 5);
    EXPECT_LT(worst_health, 1.0) << "health answers while the lock is held (0.25 s expected; sanitizers, busy cores)";
    EXPECT_LT(worst_tick_gap, 2.0) << "the other channel keeps ticking (0.1 s period)";

    // Nothing lost: the activity rows of the connection are there in its order, the schedule exists, the
    // interrupted row was consumed.
    db::Session check(engine);
    std::vector<std::string> rows;  // "event_type detail", oldest first
    for (const auto& row : check.query("SELECT event_type, detail FROM activity_log ORDER BY id"))
        rows.push_back(row.get_text("event_type") + " " + row.get_opt_text("detail").value_or(""));
    // Gives the position of the first equal row, or the row count when there is none. Both rows
    // are therefore checked against `end` before their order is compared.
    const auto index = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) - rows.begin(); };
    const auto end = static_cast<std::ptrdiff_t>(rows.size());
    ASSERT_LT(index("video_started Cours 7"), end);
    ASSERT_LT(index("playback_stopped Cours 7"), end);
    EXPECT_LT(index("video_started Cours 7"), index("playback_stopped Cours 7")) << "the connection's order";
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("schedule_created"); }));
    EXPECT_EQ(check.query_one("SELECT COUNT(*) AS n FROM schedules")->get_int("n"), 1);
    EXPECT_EQ(check.query_one("SELECT COUNT(*) AS n FROM playback_state")->get_int("n"), 0);
}

}  // namespace
