/*
 * Drives a session into locks held by a second connection and checks how it waits, warns, replays
 * its transaction or gives up. The sleep hook of contended_engine() records each wait and then
 * calls on_wait, where a test may release the lock before the next attempt. bodies() reads the
 * table afterwards to show what was really committed. The journal mode selects the conflict: with
 * WAL a write meets another writer, with DELETE a commit meets a reader.
 */
#include "core/db/connection.hpp"
#include "core/db/error.hpp"
#include "core/db/support/db_fixture.hpp"
#include "core/db/support/log_capture.hpp"

using zorvel::testing::DbTest;
using zorvel::testing::LogCapture;
namespace db = zorvel::db;
using std::chrono::milliseconds;

// A second writer holds the database while the session works. SQLite's busy wait is cut to a
// few milliseconds, and the waits between retries are recorded instead of slept; the hook also
// lets the test end the contention at a chosen retry.
class RetryTest : public DbTest {
protected:
    std::vector<milliseconds> waits;
    // Gets the retry number, counted from 1. The default does nothing, so the lock stays for as
    // long as the test holds it.
    std::function<void(int retry)> on_wait = [](int) {};

    std::shared_ptr<db::Engine> contended_engine(std::string journal_mode = "WAL") {
        db::EngineOptions options;
        options.busy_timeout_ms = 10;
        options.journal_mode = std::move(journal_mode);
        // Captures this, so the engine must not be used after the fixture is gone.
        options.sleep = [this](milliseconds d) {
            waits.push_back(d);
            on_wait(static_cast<int>(waits.size()));
        };
        auto e = db::Engine::create(settings->database_url, options);
        db::Session s(e);
        // Created and committed before a test takes its lock, which is why contended_engine()
        // comes first in each test. The UNIQUE body serves the constraint test.
        s.execute("CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, body VARCHAR UNIQUE)");
        s.commit();
        return e;
    }
    db::Connection other(std::string journal_mode = "WAL") {
        // With no busy wait the second connection fails at once instead of stalling when it meets
        // a lock.
        return db::Connection(db_file(), {.busy_timeout_ms = 0, .journal_mode = std::move(journal_mode)});
    }
    // Gives each row as "id:body", such as "1:a", so a comparison also catches rows that were
    // replayed under another id.
    std::vector<std::string> bodies() {
        std::vector<std::string> out;
        db::Session s(engine);
        for (auto& r : s.query("SELECT id, body FROM notes ORDER BY id")) {
            out.push_back(std::to_string(r.get_int("id")) + ":" + r.get_text("body"));
        }
        return out;
    }
};

TEST_F(RetryTest, LockThatOutlastsEveryRetryReachesTheCallerAfterThreeWarnings) {
    auto e = contended_engine();
    auto blocker = other();
    // Takes the write lock at once, without changing anything.
    blocker.execute("BEGIN IMMEDIATE");
    LogCapture log("zorvel.db");
    db::Session s(e);
    try {
        s.execute("INSERT INTO notes (body) VALUES ('never')");
        FAIL() << "the write went through a held lock";
    } catch (const db::Error& err) {
        EXPECT_TRUE(err.is_locked()) << err.what();
    }
    // The wait doubles each time: 200, 400, 800 ms. Once they are used up, the lock error reaches
    // the caller.
    EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(200), milliseconds(400), milliseconds(800)}));
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"Base SQLite verrouillée, nouvelle tentative dans 0.2s (essai 1/3)",
                                        "Base SQLite verrouillée, nouvelle tentative dans 0.4s (essai 2/3)",
                                        "Base SQLite verrouillée, nouvelle tentative dans 0.8s (essai 3/3)"}));
    EXPECT_FALSE(s.in_transaction());
    blocker.execute("ROLLBACK");
    EXPECT_TRUE(bodies().empty());
}

TEST_F(RetryTest, WriteSucceedsOnceTheOtherWriterLetsGo) {
    auto e = contended_engine();
    auto blocker = other();
    blocker.execute("BEGIN IMMEDIATE");
    on_wait = [&](int retry) {
        // The first retry still meets the lock; it is released during the second wait, so exactly
        // two waits are recorded.
        if (retry == 2) blocker.execute("COMMIT");
    };
    db::Session s(e);
    s.execute("INSERT INTO notes (body) VALUES ('a')");
    s.execute("INSERT INTO notes (body) VALUES ('b')");
    s.commit();
    EXPECT_EQ(waits.size(), 2u);
    // Ids 1 and 2 without a gap or a duplicate show that the retried insert took effect once.
    EXPECT_EQ(bodies(), (std::vector<std::string>{"1:a", "2:b"}));
}

// Without a write-ahead log a commit needs every reader gone: that is where a lock meets a
// transaction that already wrote, and the journal must be replayed.
TEST_F(RetryTest, CommitRetryReplaysExactlyTheFirstAttempt) {
    auto e = contended_engine("DELETE");
    auto reader = other("DELETE");
    db::Session s(e);
    s.execute("INSERT INTO notes (body) VALUES ('a')");
    s.execute("INSERT INTO notes (body) VALUES ('b')");
    s.execute("UPDATE notes SET body = 'b2' WHERE body = 'b'");
    reader.execute("BEGIN");
    // A plain BEGIN takes no lock yet; this read does. It comes after the session's writes, which
    // a reader does not block in this mode, so only the commit runs into it.
    reader.query("SELECT COUNT(*) FROM notes");
    on_wait = [&](int) { reader.execute("COMMIT"); };
    s.commit();
    EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(200)});
    // All three statements are replayed in order: the update finds the 'b' inserted again before
    // it and turns it into 'b2'.
    EXPECT_EQ(bodies(), (std::vector<std::string>{"1:a", "2:b2"}));
}

TEST_F(RetryTest, ReplayThatWouldHandOutOtherIdsIsRefused) {
    auto e = contended_engine("DELETE");
    auto reader = other("DELETE");
    db::Session s(e);
    const auto first = s.execute("INSERT INTO notes (body) VALUES ('mine')");
    // The caller already holds id 1 and may have used it elsewhere, so a replay must hand out the
    // same id or fail.
    EXPECT_EQ(first.last_insert_id, 1);
    reader.execute("BEGIN");
    reader.query("SELECT COUNT(*) FROM notes");
    // During the wait the other connection takes id 1 for its own row, so the replayed insert
    // would get 2. That this insert succeeds also shows that the session gave up its own lock
    // before waiting.
    on_wait = [&](int) {
        reader.execute("COMMIT");
        reader.execute("INSERT INTO notes (body) VALUES ('theirs')");
    };
    try {
        s.commit();
        FAIL() << "committed a replay whose ids differ";
    } catch (const db::Error& err) {
        // Reported as something other than a lock, so a caller can tell a refused replay from a
        // busy database.
        EXPECT_FALSE(err.is_locked());
    }
    EXPECT_EQ(waits.size(), 1u);
    EXPECT_EQ(bodies(), std::vector<std::string>{"1:theirs"});
}

TEST_F(RetryTest, ConstraintViolationIsNotRetried) {
    auto e = contended_engine();
    LogCapture log("zorvel.db");
    db::Session s(e);
    s.execute("INSERT INTO notes (body) VALUES ('same')");
    try {
        // Breaks the UNIQUE rule on body. Trying again could not help, so no wait and no warning
        // may be recorded.
        s.execute("INSERT INTO notes (body) VALUES ('same')");
        FAIL() << "duplicate accepted";
    } catch (const db::Error& err) {
        EXPECT_TRUE(err.is_constraint());
        EXPECT_FALSE(err.is_locked());
    }
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(log.messages(spdlog::level::warn).empty());
    // The failed statement alone is undone; the transaction stays open and can still be committed.
    s.commit();
    EXPECT_EQ(bodies(), std::vector<std::string>{"1:same"}) << "the earlier write of the transaction stays";
}
