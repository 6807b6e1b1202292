/*
 * Runs init() against databases in different states: absent, holding tables in older layouts, or
 * blocked by a file where a directory is needed. The older states are built with run_sql() before
 * init(), then columns_of() reads the resulting layout and LogCapture the messages. Together the
 * tests fix three rules: a fresh start logs nothing, existing rows survive a migration, and a
 * second start changes nothing more.
 */
#include "core/db/schema.hpp"
#include "core/db/support/db_fixture.hpp"
#include "core/db/support/log_capture.hpp"

#include <fstream>

using zorvel::testing::DbTest;
using zorvel::testing::LogCapture;
namespace db = zorvel::db;
namespace fs = std::filesystem;

class InitDbTest : public DbTest {
protected:
    std::string columns_of(const std::string& table) {
        db::Session s(engine);
        std::string out;
        for (auto& r : s.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table})) {
            out += (out.empty() ? "" : ",") + r.get_text("name");
        }
        return out;
    }
    // Runs all statements in one session and commits at the end; without the commit init() would
    // not find the old tables.
    void run_sql(std::initializer_list<std::string_view> statements) {
        db::Session s(engine);
        for (auto sql : statements) s.execute(sql);
        s.commit();
    }
};

TEST_F(InitDbTest, FirstStartCreatesDirectoriesDatabaseAndTablesSilently) {
    // Clears the data directory first, so that the directories and the database found afterwards
    // can only come from init().
    fs::remove_all(tmp.path() / "data");
    LogCapture log("zorvel.db");
    init();
    for (const auto* dir : {"videos", "watched", "thumbnails", "backgrounds", "backgrounds_watched", "audio",
                            "audio_watched", "radio", "radio_covers", "radio_announcements", "radio_watched", "logs"}) {
        EXPECT_TRUE(fs::is_directory(tmp.path() / "data" / dir)) << dir;
    }
    EXPECT_FALSE(fs::exists(tmp.path() / "data/branding")) << "made by the static areas";
    EXPECT_TRUE(fs::is_regular_file(db_file()));
    // Creating tables on a fresh database is no migration, so this logger must stay silent.
    EXPECT_TRUE(log.lines().empty());
    for (const auto& table : db::tables()) {
        // Counting fails if the table is missing, so this checks existence as well as emptiness.
        EXPECT_EQ(count(table.name), 0) << table.name;
    }
}

TEST_F(InitDbTest, TablesHaveTheirColumnsInOrder) {
    init();
    // Spelled out by hand and not taken from db::tables(). The size check below then fails when a
    // table is added to the schema without a line here.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"videos", "id,file_path,title,program,release,duration_seconds,width,height,codec,thumbnail_path,imported_at,source"},
        {"backgrounds", "id,file_path,title,duration_seconds,thumbnail_path,imported_at"},
        {"audio_courses", "id,program,release,title,background_id,imported_at"},
        {"audio_tracks", "id,audio_course_id,number,title,file_path,duration_seconds,position"},
        {"playlists", "id,name,created_at"},
        {"playlist_items", "id,playlist_id,video_id,position"},
        {"audio_playlists", "id,name,created_at"},
        {"audio_playlist_items", "id,playlist_id,audio_track_id,position,background_id"},
        {"radio_tracks", "id,file_path,title,artist,album,album_artist,track_number,disc_number,year,genre,"
                         "duration_seconds,cover_path,cover_source,source,imported_at"},
        {"radio_tags", "id,name"},
        {"radio_track_tags", "radio_track_id,tag_id"},
        {"radio_playlists", "id,name,is_default,cover_path,created_at"},
        {"radio_playlist_items", "id,playlist_id,radio_track_id,position"},
        {"radio_announcements", "id,file_path,description,duration_seconds,enabled,imported_at"},
        {"radio_announcement_rules", "id,rule_type,n_tracks,interval_minutes,times_of_day,enabled,created_at"},
        {"schedules", "id,target_type,target_id,schedule_type,recurrence_rule,run_at,active,channel"},
        {"schedule_overrides", "id,schedule_id,occurrence_date,action,replacement_target_type,replacement_target_id"},
        {"playback_state", "id,video_id,position_seconds,target_type,target_id,cause,channel,interrupted_at"},
        {"settings", "key,value"},
        {"activity_log", "id,timestamp,event_type,detail"},
    };
    EXPECT_EQ(expected.size(), db::tables().size());
    for (const auto& [table, columns] : expected) EXPECT_EQ(columns_of(table), columns) << table;
}

TEST_F(InitDbTest, EmptyOldAudioPlaylistItemsTableIsRecreatedPerTrack) {
    // The old layout refers to a whole course instead of a track. With no rows to lose, the table
    // can be replaced, and background_id arrives with the new layout, which is why one message is
    // expected and no second one for an added column.
    run_sql({"CREATE TABLE audio_playlist_items (id INTEGER PRIMARY KEY, playlist_id INTEGER NOT NULL, "
             "audio_course_id INTEGER NOT NULL, position INTEGER NOT NULL)"});
    LogCapture log("zorvel.db");
    init();
    EXPECT_EQ(columns_of("audio_playlist_items"), "id,playlist_id,audio_track_id,position,background_id");
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"Migration : table audio_playlist_items recréée avec le schéma piste par piste"});
}

TEST_F(InitDbTest, OldAudioPlaylistItemsWithRowsAreKeptWithAWarning) {
    // Two rows that name courses 4 and 5 but no track. They cannot be converted automatically, so
    // the table must stay and the warning must give their number.
    run_sql({"CREATE TABLE audio_playlist_items (id INTEGER PRIMARY KEY, playlist_id INTEGER NOT NULL, "
             "audio_course_id INTEGER NOT NULL, position INTEGER NOT NULL)",
             "INSERT INTO audio_playlist_items (playlist_id, audio_course_id, position) VALUES (1, 4, 0), (1, 5, 1)"});
    LogCapture log("zorvel.db");
    init();
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{
                  "Migration audio_playlist_items impossible : 2 ligne(s) existante(s) avec l'ancien schéma "
                  "(audio_course_id) et aucune correspondance automatique vers audio_track_id — laissées telles quelles."});
    EXPECT_EQ(columns_of("audio_playlist_items"), "id,playlist_id,audio_course_id,position,background_id")
        << "old layout kept, background_id still added";
    // Both rows must still be there: a warning followed by a rebuilt, empty table would lose the
    // user's playlist.
    EXPECT_EQ(count("audio_playlist_items"), 2);
}

TEST_F(InitDbTest, DatabaseFromBeforeChannelsGainsTheColumnsOnce) {
    // Builds both tables without the channel column, and playback_state also without its target
    // columns. Each gets one row, so the test can see what existing data receives when columns are
    // added.
    run_sql({"CREATE TABLE schedules (id INTEGER NOT NULL PRIMARY KEY, target_type VARCHAR NOT NULL, target_id INTEGER "
             "NOT NULL, schedule_type VARCHAR NOT NULL, recurrence_rule VARCHAR, run_at DATETIME, active BOOLEAN NOT NULL)",
             "CREATE TABLE playback_state (id INTEGER NOT NULL PRIMARY KEY, video_id INTEGER, position_seconds FLOAT, "
             "cause VARCHAR, interrupted_at DATETIME NOT NULL)",
             "INSERT INTO schedules (target_type, target_id, schedule_type, active) VALUES ('video', 3, 'once', 1)",
             "INSERT INTO playback_state (video_id, position_seconds, cause, interrupted_at) "
             "VALUES (3, 12.5, 'schedule', '2026-12-01 10:00:00.000000')"});
    {
        // The block ends this capture before the second one starts on the same logger, which keeps
        // the messages of the two runs apart.
        LogCapture log("zorvel.db");
        init();
        // The whole list is compared, so the order counts: schedules first, then playback_state
        // with channel before its target columns.
        EXPECT_EQ(log.messages(spdlog::level::info),
                  (std::vector<std::string>{"Migration : colonne schedules.channel ajoutée",
                                            "Migration : colonne playback_state.channel ajoutée",
                                            "Migration : colonne playback_state.target_type ajoutée",
                                            "Migration : colonne playback_state.target_id ajoutée"}));
    }
    // Rows from before the migration must get "cable" and not NULL.
    EXPECT_EQ(scalar("SELECT channel FROM schedules"), db::Value("cable"));
    EXPECT_EQ(scalar("SELECT channel FROM playback_state"), db::Value("cable"));
    // Added columns land at the end, after interrupted_at, whereas a fresh database has
    // target_type and target_id before cause. Both orders exist in practice, so queries and
    // inserts must name their columns and not rely on position.
    EXPECT_EQ(columns_of("playback_state"), "id,video_id,position_seconds,cause,interrupted_at,channel,target_type,target_id");

    // The second run finds every column in place and must neither add nor announce anything.
    LogCapture again("zorvel.db");
    init();
    EXPECT_TRUE(again.lines().empty());
}

TEST_F(InitDbTest, DirectoryThatCannotBeCreatedStopsTheStart) {
    fs::create_directories(tmp.path() / "data");
    // A regular file named videos makes creating that directory fail. init() lets the exception
    // through, so the program does not go on without its directories.
    std::ofstream(tmp.path() / "data/videos") << "a file where a directory belongs";
    EXPECT_THROW(init(), fs::filesystem_error);
}
