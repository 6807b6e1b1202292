/*
 * Checks that log_activity() commits the session it is given, along with the caller's earlier
 * writes, and that a failed write ends as a log line and not as an exception. One test reads the
 * rows back through a second session; the other makes the connection refuse writes and captures
 * the logger.
 */
#include "core/db/activity_log.hpp"
#include "core/db/support/db_fixture.hpp"
#include "core/db/support/log_capture.hpp"
#include "core/db/time_text.hpp"

using zorvel::testing::DbTest;
using zorvel::testing::LogCapture;
namespace db = zorvel::db;

class ActivityLogTest : public DbTest {
protected:
    void SetUp() override { init(); }
};

TEST_F(ActivityLogTest, AppendsARowAndCommitsWhatTheCallerLeftPending) {
    db::Session s(engine);
    s.execute("INSERT INTO playlists (name, created_at) VALUES ('Matin', ?)", {db::utc_now_text()});
    db::log_activity(s, "playlist_created", "Matin");
    db::log_activity(s, "all_stopped");
    EXPECT_FALSE(s.in_transaction());
    EXPECT_EQ(count("playlists"), 1);

    db::Session reader(engine);
    // Read from another session, which sees committed rows only, so finding both proves the
    // commit.
    auto rows = reader.query("SELECT * FROM activity_log ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].get_text("event_type"), "playlist_created");
    EXPECT_EQ(rows[0].get_opt_text("detail"), "Matin");
    EXPECT_TRUE(db::parse_stored_time(rows[0].get_text("timestamp")));
    // Calling without a detail stores NULL, which reads back as nullopt and not as an empty
    // string.
    EXPECT_EQ(rows[1].get_opt_text("detail"), std::nullopt);
}

TEST_F(ActivityLogTest, ReadOnlyDatabaseLogsOneErrorAndLetsTheCallerGoOn) {
    LogCapture log("zorvel.activity");
    db::Session s(engine);
    s.execute("PRAGMA query_only = 1");  // inside the session's transaction, on its connection
    EXPECT_NO_THROW(db::log_activity(s, "video_started", "Cours"));
    // Exactly one error is expected, and the check on all lines below rules out warnings or
    // retries being logged beside it.
    const auto errors = log.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Échec de l'écriture du log d'activité (video_started): ")) << errors[0];
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(s.in_transaction());
    EXPECT_EQ(s.query("SELECT 1").size(), 1u) << "the session stays usable";
}
