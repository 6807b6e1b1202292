/*
 * Checks the rules held by the tables that init() creates: uniqueness, required columns, defaults
 * and what a deletion takes with it. It then stores times and settings through their helpers and
 * reads them back. Every test starts from a new database. Rows are written and committed in one
 * session and mostly read through count() or scalar(), which open another, so uncommitted setup
 * would go unseen.
 */
#include "core/db/error.hpp"
#include "core/db/settings_table.hpp"
#include "core/db/support/db_fixture.hpp"
#include "core/db/time_text.hpp"

using zorvel::testing::DbTest;
namespace db = zorvel::db;

class TablesTest : public DbTest {
protected:
    void SetUp() override { init(); }
    // All statements share one transaction: if one throws, the session is destroyed before the
    // commit and none of them takes effect.
    void run_sql(std::initializer_list<std::string_view> statements) {
        db::Session s(engine);
        for (auto sql : statements) s.execute(sql);
        s.commit();
    }
};

TEST_F(TablesTest, UniqueColumnsRefuseASecondRow) {
    // Each statement runs twice unchanged, so the second run must collide with the row that the
    // first one committed.
    const std::vector<std::string> inserts = {
        "INSERT INTO videos (file_path, title, imported_at, source) VALUES ('/v.mp4', 't', '2026-01-01 00:00:00.000000', 'upload')",
        "INSERT INTO backgrounds (file_path, title, imported_at) VALUES ('/b.png', 't', '2026-01-01 00:00:00.000000')",
        "INSERT INTO audio_tracks (audio_course_id, title, file_path, position) VALUES (1, 't', '/a.mp3', 0)",
        "INSERT INTO radio_tracks (file_path, title, cover_source, source, imported_at) "
        "VALUES ('/r.mp3', 't', 'none', 'upload', '2026-01-01 00:00:00.000000')",
        "INSERT INTO radio_announcements (file_path, description, enabled, imported_at) "
        "VALUES ('/n.mp3', 'd', 1, '2026-01-01 00:00:00.000000')",
        "INSERT INTO radio_tags (name) VALUES ('calme')",
        "INSERT INTO radio_track_tags (radio_track_id, tag_id) VALUES (1, 1)",
        "INSERT INTO settings (key, value) VALUES ('theme', 'dark')",
    };
    for (const auto& sql : inserts) {
        SCOPED_TRACE(sql);
        // A new session per statement drops whatever the refused insert left open before the next
        // table is tried.
        db::Session s(engine);
        s.execute(sql);
        s.commit();
        try {
            s.execute(sql);
            // Records the failure without leaving the test, so the remaining tables are still
            // checked.
            ADD_FAILURE() << "second row accepted";
        } catch (const db::Error& e) {
            // Checking the kind of error matters, since a lock or a misspelt column would also
            // throw db::Error.
            EXPECT_TRUE(e.is_constraint()) << e.what();
        }
    }
}

TEST_F(TablesTest, DeletingAnOwnerDeletesOnlyWhatItOwns) {
    // Ids are given explicitly because the deletions and references below name them. The playlist
    // holds video 1 twice, at positions 0 and 1, which the table must accept.
    run_sql({
        "INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, '/v', 'v', 'x', 'upload')",
        "INSERT INTO backgrounds (id, file_path, title, imported_at) VALUES (1, '/b', 'b', 'x')",
        "INSERT INTO audio_courses (id, title, imported_at) VALUES (1, 'c', 'x'), (2, 'keep', 'x')",
        "INSERT INTO audio_tracks (id, audio_course_id, title, file_path, position) VALUES (1, 1, 't', '/t1', 0), (2, 2, 't', '/t2', 0)",
        "INSERT INTO playlists (id, name, created_at) VALUES (1, 'p', 'x')",
        "INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (1, 1, 0), (1, 1, 1)",
        "INSERT INTO audio_playlists (id, name, created_at) VALUES (1, 'ap', 'x')",
        "INSERT INTO audio_playlist_items (playlist_id, audio_track_id, position, background_id) VALUES (1, 2, 0, 1)",
        "INSERT INTO radio_tracks (id, file_path, title, cover_source, source, imported_at) VALUES (1, '/r1', 'r', 'none', 'upload', 'x'), (2, '/r2', 'r', 'none', 'upload', 'x')",
        "INSERT INTO radio_tags (id, name) VALUES (1, 'a'), (2, 'b')",
        "INSERT INTO radio_track_tags VALUES (1, 1), (2, 1), (2, 2)",
        "INSERT INTO radio_playlists (id, name, is_default, created_at) VALUES (1, 'rp', 0, 'x')",
        "INSERT INTO radio_playlist_items (playlist_id, radio_track_id, position) VALUES (1, 1, 0)",
        "INSERT INTO schedules (id, target_type, target_id, schedule_type, active) VALUES (1, 'video', 1, 'recurring', 1)",
        "INSERT INTO schedule_overrides (schedule_id, occurrence_date, action) VALUES (1, 'x', 'cancelled')",
    });
    struct Case {
        const char* deletion;
        std::vector<std::pair<const char*, std::int64_t>> counts_after;
    };
    // The cases run in order on the same data, so each count includes the earlier deletions. Track
    // tags start as (1,1), (2,1), (2,2): deleting track 1 leaves two, then deleting tag 1 leaves
    // only (2,2). radio_tracks is 1 in the last case because the case before removed track 1.
    // Connections run with foreign keys off, so ON DELETE clauses alone would not give these
    // results.
    const std::vector<Case> cases = {
        {"DELETE FROM audio_courses WHERE id = 1", {{"audio_tracks", 1}, {"audio_courses", 1}}},
        {"DELETE FROM playlists", {{"playlist_items", 0}, {"videos", 1}}},
        {"DELETE FROM audio_playlists", {{"audio_playlist_items", 0}, {"audio_tracks", 1}, {"backgrounds", 1}}},
        {"DELETE FROM radio_playlists", {{"radio_playlist_items", 0}, {"radio_tracks", 2}}},
        {"DELETE FROM schedules", {{"schedule_overrides", 0}}},
        {"DELETE FROM radio_tracks WHERE id = 1", {{"radio_track_tags", 2}, {"radio_tags", 2}}},
        {"DELETE FROM radio_tags WHERE id = 1", {{"radio_track_tags", 1}, {"radio_tracks", 1}}},
    };
    for (const auto& c : cases) {
        run_sql({c.deletion});
        for (const auto& [table, n] : c.counts_after) EXPECT_EQ(count(table), n) << c.deletion << " -> " << table;
    }
}

TEST_F(TablesTest, DeletingAVideoLeavesItsPlaylistItems) {
    // Unlike the owners above, a video does not take its playlist items along. The item keeps a
    // video_id that matches no row, so code that reads playlist items must expect a missing video.
    run_sql({"INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, '/v', 'v', 'x', 'upload')",
             "INSERT INTO playlists (id, name, created_at) VALUES (1, 'p', 'x')",
             "INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (1, 1, 0)",
             "DELETE FROM videos"});
    EXPECT_EQ(count("playlist_items"), 1);
}

TEST_F(TablesTest, ChannelDefaultsToCableInTheTable) {
    // Neither insert names the channel column, so the value read back can only come from the
    // table.
    run_sql({"INSERT INTO schedules (target_type, target_id, schedule_type, active) VALUES ('video', 1, 'once', 1)",
             "INSERT INTO playback_state (video_id, interrupted_at) VALUES (1, 'x')"});
    EXPECT_EQ(scalar("SELECT channel FROM schedules"), db::Value("cable"));
    EXPECT_EQ(scalar("SELECT channel FROM playback_state"), db::Value("cable"));
}

TEST_F(TablesTest, RequiredColumnsRefuseNull) {
    db::Session s(engine);
    EXPECT_THROW(s.execute("INSERT INTO videos (file_path, title, source) VALUES ('/v', 't', 'upload')"), db::Error)
        << "imported_at is supplied by the inserting code, not the table";
    // The column left out here is is_default, which has no default in the table and must be given
    // by the inserting code.
    EXPECT_THROW(s.execute("INSERT INTO radio_playlists (name, created_at) VALUES ('p', 'x')"), db::Error);
}

TEST_F(TablesTest, InsertionInstantsReadBackAsUtc) {
    const auto before = std::chrono::system_clock::now();
    {
        db::Session s(engine);
        s.execute("INSERT INTO videos (file_path, title, imported_at, source) VALUES ('/v', 't', ?, 'upload')",
                  {db::utc_now_text()});
        s.execute("INSERT INTO playback_state (video_id, interrupted_at) VALUES (1, ?)", {db::utc_now_text()});
        s.commit();
    }
    const auto after = std::chrono::system_clock::now();
    for (const auto* sql : {"SELECT imported_at FROM videos", "SELECT interrupted_at FROM playback_state"}) {
        const auto text = std::get<std::string>(scalar(sql));
        const auto instant = db::parse_stored_time(text);
        ASSERT_TRUE(instant) << text;
        // The stored text stops at microseconds, so the lower bound is cut the same way. Otherwise
        // a clock reading ending in .123456789 would be later than its own stored form .123456.
        // The upper bound needs no cut, because truncation only makes the stored value earlier.
        EXPECT_GE(*instant, std::chrono::floor<std::chrono::microseconds>(before)) << text;
        EXPECT_LE(*instant, after) << text;
        EXPECT_TRUE(db::iso_utc(text).ends_with("+00:00"));
    }
}

TEST_F(TablesTest, TracksComeInPositionOrderAndSettingsHaveOneRowPerKey) {
    // Inserted out of order on purpose: without ORDER BY, insertion order could give "three one
    // two".
    run_sql({"INSERT INTO audio_tracks (audio_course_id, title, file_path, position) VALUES "
             "(1, 'three', '/3', 2), (1, 'one', '/1', 0), (1, 'two', '/2', 1)"});
    db::Session s(engine);
    std::string order;
    for (auto& r : s.query("SELECT title FROM audio_tracks WHERE audio_course_id = ? ORDER BY position", {std::int64_t{1}})) {
        order += r.get_text("title") + " ";
    }
    EXPECT_EQ(order, "one two three ");

    db::write_setting(s, "volume_default", "80");
    // The second write must replace the first, which leaves the one row counted below.
    db::write_setting(s, "volume_default", "70");
    // count() reads through another session, so the settings have to be committed first.
    s.commit();
    EXPECT_EQ(db::read_setting(s, "volume_default"), "70");
    // A key that was never written gives an empty optional, distinct from a stored empty string.
    EXPECT_EQ(db::read_setting(s, "theme"), std::nullopt);
    EXPECT_EQ(count("settings"), 1);
}
