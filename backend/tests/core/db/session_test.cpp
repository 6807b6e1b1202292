/*
 * Runs sessions and the connection pool against a SQLite file that the fixture creates for each
 * test. A Session leases a connection from its Engine when a statement runs: a write opens a
 * transaction that keeps the connection until commit, rollback or close, while a read outside a
 * transaction gives it back at once. Tests about the pool build their own small engine on the same
 * file, so that one or two connections are enough to exhaust it. Checks made through count() use a
 * separate session and therefore see committed rows only.
 */
#include "core/db/error.hpp"
#include "core/db/loop_thread.hpp"
#include "core/db/support/db_fixture.hpp"

#include <sqlite3.h>

#include <optional>
#include <thread>

using zorvel::testing::DbTest;
namespace db = zorvel::db;

class SessionTest : public DbTest {
protected:
    // The commit matters: CREATE TABLE is transactional in SQLite, and a session destroyed with
    // open work discards it, so the tests would find no table.
    void SetUp() override {
        db::Session s(engine);
        s.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, body VARCHAR UNIQUE, weight FLOAT, flag BOOLEAN)");
        s.commit();
    }
};

TEST_F(SessionTest, NewConnectionsRunThePragmas) {
    db::Session s(engine);
    EXPECT_EQ(s.query_one("PRAGMA journal_mode")->get_text("journal_mode"), "wal");
    EXPECT_EQ(s.query_one("PRAGMA synchronous")->get_int("synchronous"), 1) << "NORMAL";
    // SQLite reads a negative cache_size as KiB rather than pages, so this is about 64 MB per
    // connection.
    EXPECT_EQ(s.query_one("PRAGMA cache_size")->get_int("cache_size"), -64000);
    EXPECT_EQ(s.query_one("PRAGMA busy_timeout")->values().front(), db::Value(std::int64_t{30000}));
    // With enforcement off, SQLite neither refuses dangling references nor runs ON DELETE clauses.
    EXPECT_EQ(s.query_one("PRAGMA foreign_keys")->get_int("foreign_keys"), 0);
}

TEST_F(SessionTest, WritesAreVisibleToOthersOnlyAfterCommit) {
    db::Session writer(engine);
    const auto r = writer.execute("INSERT INTO notes (body) VALUES (?)", {"a"});
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(r.last_insert_id, 1);
    EXPECT_TRUE(writer.in_transaction());
    EXPECT_EQ(writer.query("SELECT body FROM notes").size(), 1u) << "own writes are visible";
    // The writer still holds its connection, so count() reads through a second one. In WAL mode
    // that read is not blocked and sees the last committed state, which has no rows.
    EXPECT_EQ(count("notes"), 0);
    writer.commit();
    EXPECT_FALSE(writer.in_transaction());
    EXPECT_EQ(count("notes"), 1);
}

TEST_F(SessionTest, RollbackCloseAndDestructionDiscardUncommittedWork) {
    {
        // The same session is used after rollback() and again after close(), so neither ends its
        // life. The third insert is still pending when the block closes and the destructor runs.
        db::Session s(engine);
        s.execute("INSERT INTO notes (body) VALUES ('rolled back')");
        s.rollback();
        s.execute("INSERT INTO notes (body) VALUES ('closed')");
        s.close();
        s.execute("INSERT INTO notes (body) VALUES ('destroyed')");
    }
    EXPECT_EQ(count("notes"), 0);
    // The steps ran one after another, so a single connection could serve them all; one that was
    // not returned would make this 2.
    EXPECT_EQ(engine->open_connections(), 1u) << "the connection went back to the pool";
}

TEST_F(SessionTest, ValuesAreBoundNeverPasted) {
    db::Session s(engine);
    const std::string hostile = "x'); DROP TABLE notes; --";
    s.execute("INSERT INTO notes (body, weight, flag) VALUES (?, ?, ?)", {hostile, 2.5, std::int64_t{1}});
    // An empty optional is stored as NULL, while an optional holding false is stored as a value.
    // The reads below keep the two apart.
    s.execute("INSERT INTO notes (body, weight, flag) VALUES (?, ?, ?)", {"nulls", db::nullable(std::optional<double>{}),
                                                                         db::nullable(std::optional<bool>{false})});
    s.commit();
    auto row = s.query_one("SELECT * FROM notes WHERE body = ?", {hostile});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get_text("body"), hostile);
    EXPECT_DOUBLE_EQ(row->get_double("weight"), 2.5);
    EXPECT_TRUE(row->get_bool("flag"));
    auto nulls = s.query_one("SELECT * FROM notes WHERE body = 'nulls'");
    EXPECT_TRUE(nulls->is_null("weight"));
    EXPECT_EQ(nulls->get_opt_double("weight"), std::nullopt);
    EXPECT_FALSE(nulls->get_bool("flag"));
    EXPECT_FALSE(s.query_one("SELECT * FROM notes WHERE body = 'absent'").has_value());
}

TEST_F(SessionTest, MisuseIsRefusedWithAClearError) {
    db::Session s(engine);
    EXPECT_THROW(s.execute("INSERT INTO notes (body) VALUES ('a'); DELETE FROM notes"), db::Error);
    // SQLite itself treats an unbound parameter as NULL, and body accepts NULL, so this insert
    // would succeed unless the session compared the counts.
    EXPECT_THROW(s.execute("INSERT INTO notes (body) VALUES (?)", {}), db::Error);
    EXPECT_THROW(s.query("SELECT nothing FROM nowhere"), db::Error);
    // The session stays usable after the refusals, and the unfiltered query below counts on this
    // being the row it gets. The column has REAL affinity, so the integer 3 is stored as 3.0.
    s.execute("INSERT INTO notes (body, weight) VALUES ('b', 3)");
    auto row = s.query_one("SELECT * FROM notes");
    EXPECT_DOUBLE_EQ(row->get_double("weight"), 3.0) << "FLOAT columns read as numbers";
    EXPECT_THROW(row->get_int("body"), db::Error);
    EXPECT_THROW(row->get_text("missing_column"), db::Error);
    EXPECT_THROW(row->get_text("flag"), db::Error) << "NULL for a required value";
}

TEST(DbError, LockClassification) {
    struct Case {
        int code;
        const char* message;
        bool locked;
    };
    // SQLITE_BUSY_SNAPSHOT is an extended code that carries SQLITE_BUSY in its low byte, so
    // comparing whole codes would miss it. Code 0 stands for an error without a SQLite code, which
    // does not count as a lock.
    for (const auto& c : std::vector<Case>{{SQLITE_BUSY, "database is locked", true},
                                           {SQLITE_BUSY_SNAPSHOT, "database is locked", true},
                                           {SQLITE_LOCKED, "database table is locked", true},
                                           {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: notes.body", false},
                                           {0, "Aucune connexion libre", false}}) {
        EXPECT_EQ(db::Error(c.code, c.message).is_locked(), c.locked) << c.code;
    }
}

TEST_F(DbTest, PoolWaitsThenFailsWhenEveryConnectionIsTaken) {
    // At most keep + overflow = 2 connections can be open, and the short wait keeps the expected
    // failure quick.
    auto small = db::Engine::create(settings->database_url, {.keep = 1, .overflow = 1, .wait = std::chrono::milliseconds(50)});
    auto a = small->acquire();
    auto b = small->acquire();
    EXPECT_EQ(small->open_connections(), 2u);
    // Creating the session takes no connection; only the query asks for a third one and fails
    // after the wait.
    db::Session c(small);
    EXPECT_THROW(c.query("SELECT 1"), db::Error);
    a.release();
    auto c_lease = small->acquire();
    b.release();
    c_lease.release();
    EXPECT_EQ(small->open_connections(), 1u) << "beyond the kept one, returned connections are closed";
}

TEST_F(DbTest, OnlyWriteTransactionsKeepAConnection) {
    auto single = db::Engine::create(settings->database_url, {.keep = 1, .overflow = 0, .wait = std::chrono::milliseconds(50)});
    // Both sessions compete for one connection, so either can query only while the other holds
    // none.
    db::Session reader(single), other(single);
    EXPECT_EQ(reader.query("SELECT 1").size(), 1u);
    EXPECT_NO_THROW(other.query("SELECT 1")) << "an autocommit read gives its connection back";
    other.execute("CREATE TABLE t (x)");
    EXPECT_EQ(other.query("SELECT COUNT(*) FROM t").size(), 1u);
    EXPECT_THROW(reader.query("SELECT 1"), db::Error) << "a write transaction holds its connection";
    other.commit();
    EXPECT_NO_THROW(reader.query("SELECT 1"));
}

TEST_F(DbTest, IdleConnectionsAreReusedUntilTooOldOrDisposed) {
    // A temporary table lives in its connection: seeing it tells which connection a session got.
    auto same_connection_as_before = [](std::shared_ptr<db::Engine> e) {
        db::Session s(e);
        const bool seen = s.query_one("SELECT name FROM sqlite_temp_master WHERE name = 'marker'").has_value();
        if (!seen) {
            s.execute("CREATE TEMP TABLE marker (x)");
            // Without the commit the temporary table would be rolled back with the session, and a
            // reused connection would look new.
            s.commit();
        }
        return seen;
    };
    auto kept = db::Engine::create(settings->database_url, {.keep = 1});
    EXPECT_FALSE(same_connection_as_before(kept));
    EXPECT_TRUE(same_connection_as_before(kept));
    kept->dispose();
    EXPECT_EQ(kept->open_connections(), 0u);
    EXPECT_FALSE(same_connection_as_before(kept));

    // A zero age limit makes an idle connection too old at once, so the second call gets a new one
    // and finds no marker.
    auto recycled = db::Engine::create(settings->database_url, {.keep = 1, .recycle = std::chrono::seconds(0)});
    EXPECT_FALSE(same_connection_as_before(recycled));
    EXPECT_FALSE(same_connection_as_before(recycled));
}

TEST_F(SessionTest, ConcurrentWritersOnSeveralThreadsAllSucceed) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // SQLite admits one writer at a time, so the threads must wait for each other. Bodies such
        // as "3-24" are distinct, which keeps the UNIQUE column out of play and leaves 4 x 25 =
        // 100 rows. An exception escaping a thread would end the whole program.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                db::Session s(engine);
                s.execute("INSERT INTO notes (body) VALUES (?)", {std::to_string(t) + "-" + std::to_string(i)});
                s.commit();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(count("notes"), 100);
}

#ifndef NDEBUG
// The loop serves every screen: a statement there would freeze them all while SQLite waits on a
// lock. Debug builds stop at the first such session, whatever the statement.
TEST_F(SessionTest, SessionOnTheEventLoopThreadStopsADebugBuild) {
    // In this style the child process starts the test binary afresh instead of only forking, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    db::Session made_elsewhere(engine);
    EXPECT_DEATH(
        {
            const db::EventLoopThread loop;
            made_elsewhere.query("SELECT 1");
        },
        "boucle d'événements");
    // Created on the loop and used on a worker, as a connection's session is: allowed.
    std::optional<db::Session> from_the_loop;
    {
        const db::EventLoopThread loop;
        from_the_loop.emplace(engine);
    }
    EXPECT_EQ(from_the_loop->query("SELECT 1 AS one").front().get_int("one"), 1);
}
#endif
