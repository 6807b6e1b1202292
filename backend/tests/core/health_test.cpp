/*
 * Checks the health answer, the process name matching behind its kiosk entry and the boot
 * identifier. The database alone decides between 200 and 503; kiosk and watcher are only reported.
 * Process lists and unwatched folders are passed in as functions, so results do not depend on what
 * the test machine is running.
 */
#include "core/service/boot_id.hpp"
#include "core/service/health_routes.hpp"
#include "core/service/kiosk_process.hpp"

#include "core/db/engine.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace zorvel;

TEST(Health, KioskBrowserNamesArePrefixesOfTheLowerCasedName) {
    // The name is lower-cased and then compared from its start, which is why "xchrome" fails
    // although it contains a browser name.
    for (const char* name : {"chromium", "Chromium-browse", "chrome", "Google Chrome", "google chrome helper", "msedge"})
        EXPECT_TRUE(core::is_kiosk_process_name(name)) << name;
    for (const char* name : {"firefox", "xchrome", "bash", ""}) EXPECT_FALSE(core::is_kiosk_process_name(name)) << name;
    // No list at all means unknown, while a list without a browser means down.
    EXPECT_EQ(core::kiosk_process_status(std::nullopt), "unknown");
    EXPECT_EQ(core::kiosk_process_status(std::vector<std::string>{"bash", "Google Chrome"}), "ok");
    EXPECT_EQ(core::kiosk_process_status(std::vector<std::string>{"bash"}), "down");
}

TEST(Health, DatabaseDecidesTheStatusAndKioskIsInformative) {
    zorvel::test::TempDir dir;
    const auto lister = [] { return std::optional<std::vector<std::string>>(std::vector<std::string>{"chromium"}); };
    auto good = db::Engine::create("sqlite:///" + (dir / "db.sqlite").string());
    auto ok = core::health(good, lister);
    EXPECT_EQ(ok.status, 200);
    // Bodies are compared as exact text, so key order counts. Without a watcher function the
    // answer has no watcher entry.
    EXPECT_EQ(ok.body, R"({"status":"ok","components":{"database":"ok","kiosk":"ok"}})");

    // SQLite can create a missing file but not its missing directories. The engine is still
    // created without error, and the failure shows up only when health() uses the database.
    auto broken = db::Engine::create("sqlite:///" + (dir / "no/such/dir/db.sqlite").string());
    auto degraded = core::health(broken, [] { return std::optional<std::vector<std::string>>(); });
    EXPECT_EQ(degraded.status, 503);
    EXPECT_EQ(degraded.body, R"({"status":"degraded","components":{"database":"down","kiosk":"unknown"}})");
}

TEST(Health, WatcherIsReportedWithItsFoldersWithoutChangingTheStatus) {
    zorvel::test::TempDir dir;
    const auto lister = [] { return std::optional<std::vector<std::string>>(std::vector<std::string>{}); };
    auto good = db::Engine::create("sqlite:///" + (dir / "db.sqlite").string());
    auto broken = db::Engine::create("sqlite:///" + (dir / "no/such/dir/db.sqlite").string());
    struct Case {
        std::shared_ptr<db::Engine> engine;
        std::vector<std::string> unwatched;
        int status;
        std::string body;
    };
    // An empty folder list gives "ok" and no watcher_folders key. One folder degrades the watcher
    // while the status stays 200; the 503 in the last case comes from the database.
    for (const auto& c : std::vector<Case>{
             {good, {}, 200, R"({"status":"ok","components":{"database":"ok","kiosk":"down","watcher":"ok"}})"},
             {good, {"/data/watched"}, 200,
              R"({"status":"ok","components":{"database":"ok","kiosk":"down","watcher":"degraded",)"
              R"("watcher_folders":["/data/watched"]}})"},
             {broken, {"/a", "/b"}, 503,
              R"({"status":"degraded","components":{"database":"down","kiosk":"down","watcher":"degraded",)"
              R"("watcher_folders":["/a","/b"]}})"},
         }) {
        const auto answer = core::health(c.engine, lister, [&] { return c.unwatched; });
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST(Health, BootIdentifierIsStableAndShaped) {
    EXPECT_TRUE(std::regex_match(core::current_boot_id(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(core::current_boot_id(), core::current_boot_id());
    const auto fresh = core::random_uuid_hex();
    // Without dashes, the third group of a UUID starts at index 8 + 4 = 12, and its first digit is
    // the version, 4 for random ones.
    EXPECT_EQ(fresh[12], '4');
    EXPECT_NE(fresh, core::random_uuid_hex());
}
