/*
 * Runs radio commands to their end on the test's own thread and gathers what they broadcast, log
 * and record. `send` spawns the command handler on the event loop and drives that loop until the
 * handler has finished, while the handler's database session is tied to a single worker thread.
 * The helpers that add or delete rows use separate sessions and commit, so the next command sees
 * their work. Messages pile up in `sent` until a test clears it, which is how a test tells one
 * command's broadcasts from those before.
 */
#pragma once
//! Test fixture: radio commands against a real SQLite database, a radio state on a real event loop.

#include "core/db/activity_log.hpp"
#include "core/db/support/db_fixture.hpp"
#include "core/db/support/log_capture.hpp"
#include "core/db/time_text.hpp"
#include "radio/radio_commands.hpp"
#include "support/run_io.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvel::radio::testing {

using nlohmann::ordered_json;

// Declaration order matters here: the radio holds the loop's executor and callbacks into `sent`
// and `random`, and the worker session is built on the thread pool and the session. Each is
// declared after what it uses, so it is also destroyed before it.
class RadioCommands : public zorvel::testing::DbTest {
protected:
    boost::asio::io_context io;
    std::vector<ordered_json> sent;
    // The fixed seed makes draws repeatable. A test may assign another source at any moment: the
    // radio's callback looks this member up at each draw, and `send` passes it to the handler as
    // well.
    RandomSource random = seeded_random_source(11);
    RadioPlaybackManager radio{io.get_executor(), [this](const ordered_json& m) { sent.push_back(m); }, {}, {},
                               [this](std::size_t bound) { return random(bound); }};
    // Empty until SetUp, because the engine has to be ready first. Tests may also query it
    // directly, but only between commands, while the worker is not using it.
    std::optional<db::Session> session;
    boost::asio::thread_pool workers{1};
    std::optional<core::WorkerSession> db;
    zorvel::testing::LogCapture log{"zorvel.radio"};

    void SetUp() override {
        init();
        session.emplace(engine);
        db.emplace(workers.get_executor(), *session);
    }

    /// What the last command's sender was told of its refusal; none when it was not refused.
    Refusal refusal;

    /// Sends one command as a remote control (or as a kiosk when told) would.
    void send(const std::string& command, const ordered_json& params = ordered_json::object(),
              const core::ClientTs& client_ts = std::nullopt, bool is_kiosk = false, bool is_primary_kiosk = false) {
        bool done = false;
        std::exception_ptr error;
        // Without the reset, a command that is not refused could show the refusal of the one
        // before.
        refusal.reset();
        // The completion callback writes to this function's locals, so the loop below has to run
        // until `done` is set.
        boost::asio::co_spawn(
            io, handle_radio_command(radio, *db, command, params, client_ts, is_kiosk, is_primary_kiosk, random),
            [&](std::exception_ptr e, Refusal answer) {
                error = e;
                refusal = std::move(answer);
                done = true;
            });
        ASSERT_TRUE(zorvel::test::run_io_until(io, [&] { return done; }, std::chrono::seconds(30)));
        // An exception thrown inside the coroutine comes out of `send` itself, so a test can
        // expect it around the call.
        if (error) std::rethrow_exception(error);
    }

    // An absent value is stored as NULL. The cover source depends on whether a path was given, not
    // on its text: an empty path still counts as "id3".
    std::int64_t add_track(const std::string& title, std::optional<std::string> cover_path = std::nullopt,
                           std::optional<double> duration = 180.0, std::optional<std::string> artist = "Artiste") {
        db::Session s(engine);
        const auto id = s.execute("INSERT INTO radio_tracks (file_path, title, artist, album, duration_seconds, "
                                  "cover_path, cover_source, source, imported_at) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, ?)",
                                  {"radio/" + title + ".mp3", title, db::nullable(artist), db::nullable(duration),
                                   db::nullable(cover_path), std::string(cover_path ? "id3" : "none"),
                                   std::string("upload"), db::utc_now_text()})
                            .last_insert_id;
        s.commit();
        return id;
    }

    /// Tracks titled "T1" .. "T{count}", answered by id.
    std::vector<std::int64_t> add_tracks(int count) {
        std::vector<std::int64_t> ids;
        for (int i = 1; i <= count; ++i) ids.push_back(add_track("T" + std::to_string(i)));
        return ids;
    }

    /// A playlist whose items name (track id, position) in insertion order.
    std::int64_t add_playlist(const std::string& name, const std::vector<std::pair<std::int64_t, int>>& items) {
        db::Session s(engine);
        const auto id = s.execute("INSERT INTO radio_playlists (name, is_default, created_at) VALUES (?, 0, ?)",
                                  {name, db::utc_now_text()})
                            .last_insert_id;
        // Positions are stored as given, so a test can leave gaps, repeat one or insert out of
        // order.
        for (const auto& [track_id, position] : items) {
            s.execute("INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (?, ?, ?)",
                      {id, track_id, std::int64_t{position}});
        }
        s.commit();
        return id;
    }

    std::int64_t add_announcement(const std::string& description, bool enabled = true) {
        db::Session s(engine);
        const auto id = s.execute("INSERT INTO radio_announcements (file_path, description, duration_seconds, "
                                  "enabled, imported_at) VALUES (?, ?, 6.0, ?, ?)",
                                  {"announcements/" + description + ".mp3", description, std::int64_t{enabled},
                                   db::utc_now_text()})
                            .last_insert_id;
        s.commit();
        return id;
    }

    // A threshold can be combined with a rule type that does not count tracks, which lets a test
    // show that such a rule is ignored.
    void add_rule(std::optional<std::int64_t> n_tracks, bool enabled = true,
                  const std::string& rule_type = "every_n_tracks") {
        db::Session s(engine);
        s.execute("INSERT INTO radio_announcement_rules (rule_type, n_tracks, enabled, created_at) VALUES (?, ?, ?, ?)",
                  {rule_type, db::nullable(n_tracks), std::int64_t{enabled}, db::utc_now_text()});
        s.commit();
    }

    // Only the track row is deleted here; the playlist items that name it are not touched by this
    // statement.
    void delete_track(std::int64_t id) {
        db::Session s(engine);
        s.execute("DELETE FROM radio_tracks WHERE id = ?", {id});
        s.commit();
    }

    /// (event_type, detail) of every activity record, oldest first.
    std::vector<std::pair<std::string, std::string>> activities() {
        db::Session s(engine);
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& row : s.query("SELECT event_type, detail FROM activity_log ORDER BY id")) {
            list.emplace_back(row.get_text("event_type"), row.get_opt_text("detail").value_or(""));
        }
        return list;
    }

    ordered_json state() const { return radio.snapshot(); }
    // Empty when nothing was sent as well as when the last message has no cause.
    std::string last_cause() const { return sent.empty() ? "" : sent.back().value("cause", ""); }
    // The ids follow the current play order, shuffled or not, and a track queued twice appears
    // twice.
    std::vector<std::int64_t> order_ids() const {
        const auto snapshot = radio.snapshot();
        std::vector<std::int64_t> ids;
        for (const auto& entry : snapshot["order"]) ids.push_back(entry["id"].get<std::int64_t>());
        return ids;
    }
    std::optional<std::int64_t> current_id() const {
        const auto current = radio.snapshot()["current_track"];
        if (current.is_null()) return std::nullopt;
        return current["id"].get<std::int64_t>();
    }
    // Warnings add up over the whole test, so compare the count before and after a command.
    std::vector<std::string> warnings() const { return log.messages(spdlog::level::warn); }
};

}  // namespace zorvel::radio::testing
