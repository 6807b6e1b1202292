/*
 * Checks which data directory and which configuration file are chosen for each platform, with the
 * fixture's fake environment and directories. The first test runs data_root() over a table of
 * independent cases. The other two add files and variables step by step between calls, so each
 * expectation rests on the state left by the lines before it and their order matters.
 */
#include "config_fixture.hpp"

#include "core/config/locations.hpp"

using zorvel::testing::ConfigTest;
namespace fs = std::filesystem;
namespace config = zorvel::config;

TEST_F(ConfigTest, DataRootFollowsPlatformRunModeAndEnvironment) {
    // The wanted path is computed from the fixture's directories, which differ from run to run.
    // The created flag tells whether data_root() must also leave that directory on disk.
    struct Case {
        const char* name;
        const char* os;
        bool packaged;
        bool writable;
        std::map<std::string, std::string> env;
        std::function<fs::path(const fs::path& root, const fs::path& home, const fs::path& tmp)> expected;
        bool created;
    };
    const std::vector<Case> cases = {
        {"linux writable tree", "linux", false, true, {}, [](auto& r, auto&, auto&) { return r; }, false},
        {"linux packaged", "linux", true, true, {}, [](auto&, auto& h, auto&) { return h / ".local/share/zorvel"; }, true},
        {"linux read-only tree", "linux", false, false, {}, [](auto&, auto& h, auto&) { return h / ".local/share/zorvel"; }, true},
        {"linux ZORVEL_USE_XDG=1", "linux", false, true, {{"ZORVEL_USE_XDG", "1"}},
         [](auto&, auto& h, auto&) { return h / ".local/share/zorvel"; }, true},
        {"linux ZORVEL_USE_XDG=true is not 1", "linux", false, true, {{"ZORVEL_USE_XDG", "true"}},
         [](auto& r, auto&, auto&) { return r; }, false},
        {"linux XDG_DATA_HOME", "linux", true, true, {{"XDG_DATA_HOME", "@/xdg-data"}},
         [](auto&, auto&, auto& t) { return t / "xdg-data/zorvel"; }, true},
        {"linux empty XDG_DATA_HOME", "linux", true, true, {{"XDG_DATA_HOME", ""}},
         [](auto&, auto& h, auto&) { return h / ".local/share/zorvel"; }, true},
        {"windows ProgramData", "windows", true, true, {{"ProgramData", "@/ProgramData"}},
         [](auto&, auto&, auto& t) { return t / "ProgramData/Zorvel"; }, false},
        {"windows empty ProgramData", "windows", true, true, {{"ProgramData", ""}}, [](auto& r, auto&, auto&) { return r; }, false},
        {"macos", "macos", true, true, {}, [](auto&, auto& h, auto&) { return h / "Library/Application Support/Zorvel"; }, true},
        {"other", "other", true, false, {}, [](auto& r, auto&, auto&) { return r; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty home, so a directory made by an earlier case cannot
        // satisfy the existence check of a later one.
        fs::remove_all(home);
        fs::create_directories(home);
        env.clear();
        for (auto [k, v] : c.env) {
            // A leading "@/" stands for the temp directory: "@/xdg-data" loses two characters and
            // becomes tmp/xdg-data. The pair is copied out of the const table, so v may be changed
            // here. An empty value passes through and tests a variable that is set but blank.
            if (v.starts_with("@")) v = (tmp.path() / v.substr(2)).string();
            env[k] = v;
        }
        root_writable = c.writable;
        const auto got = config::data_root(context(c.os, c.packaged));
        const auto want = c.expected(root, home, tmp.path());
        EXPECT_EQ(got, want);
        if (c.created) {
            EXPECT_TRUE(fs::is_directory(want));
        } else if (want != root) {
            // Root exists from SetUp(), so absence can only be checked for other paths. In this
            // table that is the ProgramData case, where the path is returned but not created.
            EXPECT_FALSE(fs::exists(want));
        }
    }
}

TEST_F(ConfigTest, MachineWideConfigFileDependsOnPlatform) {
    const auto system_file = tmp.path() / "etc/zorvel/config.toml";
    // The system path is returned although nothing has been written there, so a caller cannot take
    // the result as proof that the file exists.
    EXPECT_EQ(config::global_config_path(context("linux")), system_file) << "no per-user file: /etc";
    write_file(home / ".config/zorvel/config.toml", "");
    EXPECT_EQ(config::global_config_path(context("linux")), home / ".config/zorvel/config.toml");
    env["XDG_CONFIG_HOME"] = (tmp.path() / "xdg-config").string();
    // The file under home/.config still exists here, yet it is not used: once XDG_CONFIG_HOME is
    // set it replaces that directory, and a miss falls through to the system file.
    EXPECT_EQ(config::global_config_path(context("linux")), system_file) << "XDG_CONFIG_HOME names no file";
    write_file(tmp.path() / "xdg-config/zorvel/config.toml", "");
    EXPECT_EQ(config::global_config_path(context("linux")), tmp.path() / "xdg-config/zorvel/config.toml");

    // No file was written at this place; unlike on Linux, the per-user path is returned without
    // one.
    EXPECT_EQ(config::global_config_path(context("macos")), home / "Library/Application Support/Zorvel/config.toml");
    EXPECT_EQ(config::global_config_path(context("windows")), system_file) << "no ProgramData";
    env["ProgramData"] = "C:/ProgramData";
    EXPECT_EQ(config::global_config_path(context("windows")), fs::path("C:/ProgramData") / "Zorvel" / "config.toml");
    EXPECT_EQ(config::global_config_path(context("other")), system_file);
}

TEST_F(ConfigTest, OnlyOneConfigFileIsChosen) {
    EXPECT_FALSE(config::chosen_config_file(context()).has_value());
    write_file(root / "config.toml", "");
    EXPECT_EQ(config::chosen_config_file(context()), root / "config.toml");
    write_file(tmp.path() / "etc/zorvel/config.toml", "");
    // Both files exist by now, so this shows that the system file wins over the one in root.
    EXPECT_EQ(config::chosen_config_file(context()), tmp.path() / "etc/zorvel/config.toml");
}
