/*
 * Runs load_settings() over its layers and checks which one wins: built-in defaults, then the one
 * chosen configuration file, then ZORVEL_ variables, then rows of the settings table. Relative
 * paths and relative SQLite URLs are anchored to the data root on the way. A malformed file or an
 * unusable database is skipped, while a value of the wrong type in the file or the environment
 * throws config::Error. Files and variables must be in place before the call, since each load
 * builds its settings from what it finds then.
 */
#include "config_fixture.hpp"

#include "core/config/value_text.hpp"
#include "core/db/init_db.hpp"
#include "core/db/settings_table.hpp"

using zorvel::testing::ConfigTest;
namespace fs = std::filesystem;
namespace config = zorvel::config;
namespace db = zorvel::db;

TEST_F(ConfigTest, WritableTreeWithoutFileOrEnvironmentKeepsEverythingUnderRoot) {
    auto s = config::load_settings(context());
    EXPECT_EQ(s->media_dir, (root / "data/videos").string());
    EXPECT_EQ(s->radio_watch_dir, (root / "data/radio_watched").string());
    EXPECT_EQ(s->branding_dir, (root / "data/branding").string());
    EXPECT_EQ(s->database_url, "sqlite:///" + (root / "data/database.db").string());
    EXPECT_EQ(s->sqlite_path(), root / "data/database.db");
    EXPECT_EQ(s->temp_dir(), root / "data/tmp");
    EXPECT_EQ(s->host, "0.0.0.0");
    EXPECT_EQ(s->port, 8000);
    EXPECT_EQ(s->audio_chain_timer_seconds, 20);
    EXPECT_EQ(s->wait_time_between_courses, 10);
    EXPECT_EQ(s->radio_announcement_fade_ms, 1500);
    EXPECT_TRUE(s->radio_autostart_on_boot);
}

TEST_F(ConfigTest, PackagedLinuxBuildUsesPerUserDataDirectory) {
    auto s = config::load_settings(context("linux", /*packaged=*/true));
    EXPECT_EQ(s->logs_dir, (home / ".local/share/zorvel/data/logs").string());
    EXPECT_EQ(s->technical_log_path(), home / ".local/share/zorvel/data/logs/technical.log");
    // The log path is derived from logs_dir on each call and not stored at load time, so a change
    // made after loading takes effect.
    s->logs_dir = "/elsewhere";
    EXPECT_EQ(s->technical_log_path(), fs::path("/elsewhere/technical.log"));
}

TEST_F(ConfigTest, MachineWideFileHidesTheInstallationFile) {
    write_file(tmp.path() / "etc/zorvel/config.toml", "[server]\nport = 9001\n");
    write_file(root / "config.toml", "port = 9002\nhost = \"127.0.0.1\"\n");
    auto s = config::load_settings(context());
    // The port sits under [server] in one file and at top level in the other; both spell the same
    // field. Only the system file is read, so host falls back to its default instead of being
    // merged in.
    EXPECT_EQ(s->port, 9001);
    EXPECT_EQ(s->host, "0.0.0.0") << "a key only in the installation file has no effect";
}

TEST_F(ConfigTest, FileValuesAreFlattenedAndAnchored) {
    write_file(root / "config.toml", R"(
wait_time_between_courses = 12
unknown_key = "ignored"
[paths]
media_dir = "/srv/videos"
logs_dir = "journal/../logs"
[radio]
radio_autostart_on_boot = false
radio_crossfade_seconds = 6
[later]
radio_crossfade_seconds = 7
)");
    auto s = config::load_settings(context());
    EXPECT_EQ(s->media_dir, "/srv/videos") << "absolute paths are left unchanged";
    // The relative value is joined to root and then normalised: root/journal/../logs becomes
    // root/logs, although no journal directory exists.
    EXPECT_EQ(s->logs_dir, (root / "logs").string());
    EXPECT_EQ(s->wait_time_between_courses, 12);
    EXPECT_FALSE(s->radio_autostart_on_boot);
    // Table names are dropped when the file is flattened, so [radio] and [later] both write the
    // same field: first 6, then 7.
    EXPECT_EQ(s->radio_crossfade_seconds, 7) << "the key written later wins";
}

TEST_F(ConfigTest, EnvironmentBeatsTheFile) {
    write_file(root / "config.toml", "[server]\nport = 9000\nhost = \"1.2.3.4\"\n");
    // A variable is named ZORVEL_ plus the field name in capitals. Its text is converted to the
    // field's type, and a relative path is anchored just like one from the file.
    env["ZORVEL_PORT"] = "9100";
    env["ZORVEL_MEDIA_DIR"] = "films";
    env["ZORVEL_RADIO_AUTOSTART_ON_BOOT"] = "Off";
    auto s = config::load_settings(context());
    EXPECT_EQ(s->port, 9100);
    // No variable names host, so the file's value shows through: the layers are combined field by
    // field.
    EXPECT_EQ(s->host, "1.2.3.4");
    EXPECT_EQ(s->media_dir, (root / "films").string());
    EXPECT_FALSE(s->radio_autostart_on_boot);
}

TEST_F(ConfigTest, DatabaseUrlIsAnchoredOnlyWhenRelativeSqlite) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sqlite:///base/zorvel.db", "sqlite:///" + (root / "base/zorvel.db").string()},
        {"sqlite:////var/lib/zorvel.db", "sqlite:////var/lib/zorvel.db"},
        {"postgresql://db/zorvel", "postgresql://db/zorvel"},
    };
    for (const auto& [given, expected] : cases) {
        env["ZORVEL_DATABASE_URL"] = given;
        EXPECT_EQ(config::load_settings(context())->database_url, expected) << given;
    }
}

TEST_F(ConfigTest, MalformedFileIsReportedOnceThenIgnored) {
    write_file(root / "config.toml", "port = = 12\n[unclosed\n");
    // Set to show that loading goes on with the next layer after the broken file, instead of
    // returning bare defaults.
    env["ZORVEL_VOLUME_DEFAULT"] = "70";
    ::testing::internal::CaptureStdout();
    auto s = config::load_settings(context());
    const auto out = ::testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can only match at the start, so this tests a prefix; the
    // newline count below proves that a single line was printed.
    EXPECT_EQ(out.rfind("Erreur lors du chargement de la configuration TOML: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(s->port, 8000);
    EXPECT_EQ(s->volume_default, 70);
}

TEST_F(ConfigTest, WrongTypedValueStopsTheStartNamingTheField) {
    struct Case {
        const char* file;
        std::map<std::string, std::string> env;
        const char* field;
    };
    // File values already have a TOML type, so text for a number, a fraction for an integer or a
    // number for a path are refused. Variables are text and fail on conversion: 99999999999 is
    // above the 32-bit limit of 2147483647. An empty ZORVEL_PORT is an error too and does not
    // count as unset.
    const std::vector<Case> cases = {
        {"port = \"huit mille\"\n", {}, "port"},
        {"[a]\nvolume_default = 1.5\n", {}, "volume_default"},
        {"radio_autostart_on_boot = \"peut-être\"\n", {}, "radio_autostart_on_boot"},
        {"media_dir = 12\n", {}, "media_dir"},
        {"port = [1, 2]\n", {}, "port"},
        {"", {{"ZORVEL_WAIT_TIME_BETWEEN_COURSES", "dix"}}, "wait_time_between_courses"},
        {"", {{"ZORVEL_PORT", "99999999999"}}, "port"},
        {"", {{"ZORVEL_PORT", ""}}, "port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Rewritten for each case; the cases that test a variable leave an empty file, which is
        // valid, so the error can only come from the environment.
        write_file(root / "config.toml", c.file);
        env = c.env;
        try {
            config::load_settings(context());
            // Reached only if the load did not throw; without it an accepted bad value would pass
            // unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const config::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
}

TEST_F(ConfigTest, AcceptedBooleanAndIntegerForms) {
    // 8100.0 has no fractional part and is taken as 8100, unlike the 1.5 refused above. The number
    // 0 is accepted for a boolean.
    write_file(root / "config.toml", "port = 8100.0\nradio_autostart_on_boot = 0\n");
    auto s = config::load_settings(context());
    EXPECT_EQ(s->port, 8100);
    EXPECT_FALSE(s->radio_autostart_on_boot);

    // Letter case and surrounding spaces do not matter. Words outside the two lists give nullopt
    // and not false, so a typing error cannot silently switch something off.
    for (const auto* yes : {"true", "TRUE", "1", "yes", "On", " on "}) EXPECT_EQ(config::parse_bool(yes), true) << yes;
    for (const auto* no : {"false", "False", "0", "no", "OFF"}) EXPECT_EQ(config::parse_bool(no), false) << no;
    for (const auto* bad : {"", "2", "vrai", "y"}) EXPECT_EQ(config::parse_bool(bad), std::nullopt) << bad;

    EXPECT_EQ(config::parse_whole_number(" 80 "), 80);
    EXPECT_EQ(config::parse_whole_number("-5"), -5);
    EXPECT_EQ(config::parse_whole_number("+3"), 3);
    // Text is judged more strictly than TOML numbers: "8.0" is refused here although 8100.0 passes
    // in a file. The last entry, near 10^20, does not fit in 64 bits and must fail instead of
    // wrapping around.
    for (const auto* bad : {"", "-", "8.0", "80a", "1e3", "99999999999999999999"}) {
        EXPECT_EQ(config::parse_whole_number(bad), std::nullopt) << bad;
    }
}

class DatabaseOverrideTest : public ConfigTest {
protected:
    // Loads the settings once to learn the database URL, creates the schema there, then writes and
    // commits the rows. Call it after setting up the file and the environment, so that the load
    // under test reaches the same database.
    void store(const std::vector<std::pair<std::string, std::string>>& rows) {
        auto first = config::load_settings(context());
        auto engine = db::Engine::create(first->database_url);
        db::init_db(*first, *engine);
        db::Session session(engine);
        for (const auto& [k, v] : rows) db::write_setting(session, k, v);
        session.commit();
    }
};

TEST_F(DatabaseOverrideTest, SettingsTableRowsWinOverEnvironmentAndFile) {
    write_file(root / "config.toml", "radio_crossfade_seconds = 9\nport = 8123\n");
    env["ZORVEL_VOLUME_DEFAULT"] = "90";
    env["ZORVEL_AUDIO_CHAIN_TIMER_SECONDS"] = "33";
    // The rows cover both sides of the rule: " 15 " is trimmed and used, "3.5" is no whole number
    // and leaves the 33 from the environment, while theme and port are stored but do not override
    // settings.
    store({{"volume_default", "80"},
           {"radio_crossfade_seconds", "2"},
           {"audio_chain_timer_seconds", "3.5"},
           {"wait_time_between_courses", " 15 "},
           {"theme", "dark"},
           {"port", "1"}});
    auto s = config::load_settings(context());
    EXPECT_EQ(s->volume_default, 80);
    EXPECT_EQ(s->radio_crossfade_seconds, 2);
    EXPECT_EQ(s->audio_chain_timer_seconds, 33) << "not a whole number: previous layer stays";
    EXPECT_EQ(s->wait_time_between_courses, 15);
    EXPECT_EQ(s->port, 8123) << "only the seven overridable fields";
}

TEST_F(DatabaseOverrideTest, UnusableDatabaseIsIgnored) {
    // The content does not start with the SQLite header, so it cannot be read as a database. The
    // load must neither throw nor lose the 90 from the environment.
    write_file(root / "data/database.db", "ceci n'est pas une base SQLite, loin de là, vraiment pas du tout.....");
    env["ZORVEL_VOLUME_DEFAULT"] = "90";
    EXPECT_EQ(config::load_settings(context())->volume_default, 90);
}

TEST_F(ConfigTest, RelativePathsAreAnchoredToThePlatformDataRootWithLinksResolved) {
    env["ProgramData"] = (tmp.path() / "ProgramData").string();
    EXPECT_EQ(config::load_settings(context("windows", true))->media_dir, (tmp.path() / "ProgramData/Zorvel/data/videos").string());
    EXPECT_EQ(config::load_settings(context("macos", true))->database_url,
              "sqlite:///" + (home / "Library/Application Support/Zorvel/data/database.db").string());

    fs::create_directories(tmp.path() / "disk/data");
    // The data directory under root is itself a link. Anchoring yields the target, so
    // root/data/videos is stored as disk/data/videos, even though videos was not created by the
    // test.
    fs::create_directory_symlink(tmp.path() / "disk/data", root / "data");
    auto s = config::load_settings(context());
    EXPECT_EQ(s->media_dir, (tmp.path() / "disk/data/videos").string());
    EXPECT_EQ(s->sqlite_path(), tmp.path() / "disk/data/database.db");
}
