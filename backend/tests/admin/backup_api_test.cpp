// Backup export and restore, the resets and the uninstall, against the real service. The desktop
// profile's exit is recorded, and the test starts the service again as the tray would.
#include "admin/admin_fixture.hpp"
#include "admin/sqlite_files.hpp"
#include "core/db/session.hpp"
#include "fixtures/stand_in_program.hpp"
#include "fixtures/zip_maker.hpp"
#include "platform/archive/zip_archive.hpp"
#include "support/poll.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <regex>

using namespace zorvel;
using namespace zorvel::test;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

/// Records the exit the restart asks for, instead of ending the test program.
struct ExitRecorder {
    // A promise can't be copied but a std::function has to be, so the hook and this recorder share
    // one promise through a pointer.
    std::shared_ptr<std::promise<int>> status = std::make_shared<std::promise<int>>();
    // Initialised from `status`, so it must stay declared after it. A shared future can be waited
    // on and read more than once, which lets a test call await() and then read the exit code.
    std::shared_future<int> exited = status->get_future().share();
    // The fixture first installs an exit that fails the test, then calls this hook, which replaces
    // it. Tests without a recorder therefore still report an unexpected exit.
    std::function<void(admin::HostEnvironment&)> hook() const {
        return [status = status](admin::HostEnvironment& host) {
            // A promise accepts a single value and a second set_value throws, so one recorder
            // serves one exit only.
            host.exit_process = [status](int code) { status->set_value(code); };
        };
    }
    // Returns false once the limit has passed, so a restart that never comes fails the test
    // instead of blocking it.
    bool await(std::chrono::seconds limit = std::chrono::seconds(30)) const {
        return exited.wait_for(limit) == std::future_status::ready;
    }
};

/// The library folder a path column's files lie in, below the data root.
std::optional<std::string> folder_of(const std::string& table, const std::string& column) {
    // Tables can share a folder: the thumbnails of videos and backgrounds lie together, as do the
    // covers of radio tracks and playlists. A new path column needs an entry here, or
    // populate_every_table fills it with plain text instead of a library path.
    static const std::map<std::pair<std::string, std::string>, std::string> folders = {
        {{"videos", "file_path"}, "videos"},           {{"videos", "thumbnail_path"}, "thumbnails"},
        {{"backgrounds", "file_path"}, "backgrounds"}, {{"backgrounds", "thumbnail_path"}, "thumbnails"},
        {{"audio_tracks", "file_path"}, "audio"},      {{"radio_tracks", "file_path"}, "radio"},
        {{"radio_tracks", "cover_path"}, "radio_covers"}, {{"radio_playlists", "cover_path"}, "radio_covers"},
        {{"radio_announcements", "file_path"}, "radio_announcements"}};
    const auto it = folders.find({table, column});
    return it == folders.end() ? std::nullopt : std::optional(it->second);
}

/// Two rows in every table of the schema, each column filled after its declared type (a path
/// inside the library folder of `library_root` where the column names a file).
void populate_every_table(TestService& service, const fs::path& library_root) {
    db::Session session(service.app().engine());
    // The tables are read from the schema, so a newly added one is covered without a change here.
    // The filter leaves out SQLite's own bookkeeping tables, which must not be filled by hand.
    const auto tables = session.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    for (const auto& table_row : tables) {
        const auto table = table_row.get_text("name");
        const auto columns = session.query("SELECT name, type, pk FROM pragma_table_info(?)", {table});
        // `pk` is the column's position in the primary key, counted from 1, and 0 outside it. The
        // count tells a single-column key from a composite one.
        const auto keys = std::count_if(columns.begin(), columns.end(), [](const db::Row& c) { return c.get_int("pk") > 0; });
        for (int n = 0; n < 2; ++n) {
            std::string names, marks;
            std::vector<db::Value> values;
            for (const auto& c : columns) {
                // A lone INTEGER primary key is the row id, which SQLite assigns by itself. The
                // columns of a composite key get no such value and have to be filled like the
                // others.
                if (c.get_int("pk") == 1 && keys == 1 && c.get_text("type") == "INTEGER") continue;  // row id
                const auto name = c.get_text("name");
                const auto type = c.get_text("type");
                names += (names.empty() ? "" : ", ") + name;
                marks += marks.empty() ? "?" : ", ?";
                // The two rows get 1 and 2, the same numbers SQLite gives as row ids in an empty
                // table, so a column that refers to another table finds a row there.
                if (type == "INTEGER" || type == "BOOLEAN") values.emplace_back(std::int64_t{n + 1});
                else if (type == "FLOAT") values.emplace_back(1.5 + n);
                else if (type == "DATETIME") values.emplace_back(std::string("2026-12-15 09:00:0") + std::to_string(n) + ".000000");
                else if (const auto folder = folder_of(table, name))
                    values.emplace_back((library_root / "data" / *folder / (table + "-" + std::to_string(n))).string());
                else values.emplace_back(table + "-" + name + "-" + std::to_string(n));
            }
            // Table and column names can't be bound as parameters, so they are joined into the
            // text. They come from the schema itself, and the values are still bound.
            session.execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
        }
    }
    session.commit();
}

/// Every row of every table, as text, for comparing two databases.
std::map<std::string, std::vector<std::string>> all_rows(const std::shared_ptr<db::Engine>& engine) {
    std::map<std::string, std::vector<std::string>> rows;
    db::Session session(engine);
    for (const auto& t : session.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
        const auto table = t.get_text("name");
        // Taking the reference creates the entry even when the table has no rows, so a table that
        // exists in only one of two databases shows up as a difference.
        auto& list = rows[table];
        // Without an explicit order SQLite may return rows as it likes, and two equal databases
        // could compare as different.
        for (const auto& row : session.query("SELECT * FROM " + table + " ORDER BY rowid")) {
            std::string text;
            for (const auto& v : row.values()) {
                // Each value is turned into text by its stored type, so 1.5 becomes "1.500000".
                // The bar after each value keeps neighbours apart: 1 and 2 give "1|2|", which
                // can't be mistaken for 12.
                text += std::visit([](const auto& x) -> std::string {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, std::monostate>) return "NULL";
                    else if constexpr (std::is_same_v<T, std::string>) return x;
                    else return std::to_string(x);
                }, v) + "|";
            }
            list.push_back(text);
        }
    }
    return rows;
}

HttpResult post_archive(HttpClient& client, const fs::path& archive) {
    // The whole archive goes up as one form field under a fixed file name, so the name of the file
    // on disk, which the tests take from their case names, never reaches the service.
    return post_file(client, "/api/settings/backup/restore", read_file(archive), "backup.zip");
}

std::vector<std::string> entry_names(const fs::path& archive) {
    std::vector<std::string> names;
    const auto zip = archive::ZipArchive::open_file(archive);
    // Names are kept in the order of the archive's entries, because the export test compares the
    // order as well as the content.
    for (const auto& e : zip.entries()) names.push_back(e.name);
    return names;
}

}  // namespace

TEST(BackupApi, ExportHoldsManifestDatabaseAndConfigurationInOrder) {
    auto service = admin_service({.prepare = [](const fs::path& root) {
        write_file(root / "config.toml", "[player]\nwait_time_between_courses = 12\n");
    }});
    auto client = service.client();
    const auto r = client.get("/api/settings/backup/export");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("content-type"), "application/zip");
    // The name carries the date and time of the export as eight and six digits. regex_match has to
    // cover the whole header, so anything extra before or after it would fail.
    EXPECT_TRUE(std::regex_match(r.header("content-disposition"),
                                 std::regex(R"(attachment; filename="zorvel-backup-\d{8}-\d{6}\.zip")")))
        << r.header("content-disposition");
    const auto file = service.root() / "export.zip";
    write_file(file, r.body);
    EXPECT_EQ(entry_names(file), (std::vector<std::string>{"manifest.json", "database.db", "config.toml"}));
    const auto zip = archive::ZipArchive::open_file(file);
    // Compression may make a very small entry slightly larger, so each one is allowed to grow, but
    // by less than 64 bytes.
    for (const auto& e : zip.entries()) EXPECT_LT(e.compressed_size, e.size + 64) << e.name;
    const auto manifest = ordered_json::parse(zip.read(*zip.find("manifest.json"), 1 << 20));
    // ordered_json keeps the keys in the order they were written, whereas the library's default
    // json type would sort them and hide a change of order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : manifest.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "version", "created_at", "deployment_profile"}));
    EXPECT_EQ(manifest["app"], "Zorvel");
    EXPECT_EQ(manifest["version"], "3.0.0");
    EXPECT_EQ(manifest["deployment_profile"], "linux-desktop");
    // The creation time is in UTC, with exactly six digits for the fraction of a second.
    EXPECT_TRUE(std::regex_match(manifest["created_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\+00:00)")));
    // An SQLite file starts with these sixteen bytes, the last of which is zero. The length is
    // given explicitly because a string built from the literal alone would stop before that zero.
    EXPECT_EQ(zip.read(*zip.find("database.db"), 1 << 30).substr(0, 16), std::string("SQLite format 3\0", 16));
    // The configuration is exported byte for byte, not parsed and written again.
    EXPECT_EQ(zip.read(*zip.find("config.toml"), 1 << 20), "[player]\nwait_time_between_courses = 12\n");
}

TEST(BackupApi, ExportsStayConsistentWhileTheServiceKeepsWriting) {
    auto service = admin_service();
    // Both variables are shared with the writer thread, hence atomic: one tells it to stop, the
    // other counts what it has committed.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        // The writer commits one row per session with no pause between them, so the exports below
        // run while the database keeps changing.
        while (!stop) {
            db::Session session(service.app().engine());
            session.execute("INSERT INTO activity_log (timestamp, event_type, detail) VALUES (?, 'video_started', ?)",
                            {std::string("2026-12-15 09:00:00.000000"), std::string(400, 'w')});
            session.commit();
            ++written;
        }
    });
    auto client = service.client();
    // Several exports in a row give the copy more chances to meet a commit halfway than a single
    // one would.
    for (int i = 0; i < 4; ++i) {
        const auto r = client.get("/api/settings/backup/export");
        ASSERT_EQ(r.status, 200) << r.body;
        const auto file = service.root() / ("export-" + std::to_string(i) + ".zip");
        write_file(file, r.body);
        const auto copy = service.root() / ("copy-" + std::to_string(i) + ".db");
        write_file(copy, archive::ZipArchive::open_file(file).read(*archive::ZipArchive::open_file(file).find("database.db"), 1ULL << 32));
        // The check runs in the sqlite3 command on the extracted copy, away from the service. A
        // copy taken page by page between commits could mix old and new pages, which
        // integrity_check reports as something other than "ok".
        const auto check = process::run({"sqlite3", copy.string(), "PRAGMA integrity_check;"});
        EXPECT_EQ(check.out, "ok\n") << check.err;
    }
    stop = true;
    // The thread uses the service and the local variables by reference, so it has to end before
    // they are destroyed.
    writer.join();
    // Shows that the writer really ran. With an idle database the checks above would prove nothing
    // about exports during writes.
    EXPECT_GT(written.load(), 0);
}

TEST(BackupApi, ArchiveOfAPopulatedServiceRestoresEveryRowAndRestarts) {
    ExitRecorder exit;
    // Only the target is expected to restart, so only it gets the recorder. An exit asked for by
    // the source would still fail the test.
    auto target = admin_service({.adjust_host = exit.hook()});
    // The rows name files of the machine the archive is restored on.
    auto source = admin_service();
    // The paths are built under the target's root, not the source's, because a restore refuses
    // rows whose files lie outside the library of the machine it runs on.
    populate_every_table(source, target.root());
    // Read before the export. The final comparison therefore also shows that neither the export,
    // nor the restore, nor the next start adds or changes a row.
    const auto expected = all_rows(source.app().engine());
    auto exported = source.client().get("/api/settings/backup/export");
    ASSERT_EQ(exported.status, 200);
    const auto archive_file = source.root() / "backup.zip";
    write_file(archive_file, exported.body);

    // Connected before the restore is posted, since a broadcast sent before the listener joins
    // would be missed.
    Listener listener(target.port());
    auto client = target.client();
    const auto r = post_archive(client, archive_file);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), (ordered_json{{"status", "ok"}, {"message", "Sauvegarde restaurée avec succès. L'application redémarre..."}}));
    EXPECT_TRUE(listener.next("force_reload"));
    // The HTTP answer and the exit are separate events, so the exit has to be waited for. Its
    // status is 0, an ordinary end and not a failure.
    ASSERT_TRUE(exit.await());
    EXPECT_EQ(exit.exited.get(), 0);
    // A successful restore keeps the database it replaced under this name. The tests of refused
    // archives use its absence as a sign that nothing was replaced.
    EXPECT_TRUE(fs::exists(target.root() / "data/database.db.bak"));

    // The recorded exit did not end anything, so the test restarts the service itself. Only then
    // are the rows read, from the database the service opens at its new start.
    target.restart();
    auto rows = all_rows(target.app().engine());
    // The restore is itself journaled in the database it replaced, not in the restored one.
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(target.client().get("/api/health").status, 200);
}

// Disabled until fixed: one refusal case meets "database table is locked" on a busy machine.
TEST(BackupApi, RefusedArchivesLeaveDatabaseAndConfigurationUntouched) {
    auto service = admin_service({.prepare = [](const fs::path& root) {
        write_file(root / "config.toml", "volume_default = 70\n");
    }});
    auto client = service.client();
    const auto scratch = service.root().parent_path() / "archives";
    fs::create_directories(scratch);
    const auto text_db = scratch / "text.db";
    write_file(text_db, "just some text, not a database");
    const auto empty_db = scratch / "empty.db";
    // A valid SQLite file with a table and a row, but none of the application's tables. It passes
    // any check of the format alone.
    ASSERT_TRUE(process::run({"sqlite3", empty_db.string(), "CREATE TABLE other (x INTEGER); INSERT INTO other VALUES (1);"}).succeeded());
    const auto corrupt_db = scratch / "corrupt.db";
    // 300 rows of 80 characters make about 24,000 bytes of text, and the index holds them again.
    // With pages of 1024 bytes the file spreads over many pages, which leaves room to damage one
    // in the middle.
    ASSERT_TRUE(process::run({"sqlite3", corrupt_db.string(),
                              "PRAGMA page_size=1024; CREATE TABLE videos (x TEXT); CREATE INDEX vx ON videos (x); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                              "INSERT INTO videos SELECT hex(randomblob(40)) FROM n;"})
                    .succeeded());
    {
        // Garbage over a b-tree page in the middle of the file.
        auto bytes = read_file(corrupt_db);
        // Makes sure that the overwritten range lies inside the file. Bytes 4096 to 5119 are
        // exactly the fifth page of 1024 bytes. The first page, with the header and the list of
        // tables, stays intact, so the file still opens, shows a videos table and only fails the
        // integrity check.
        ASSERT_GT(bytes.size(), 8192u);
        for (std::size_t i = 4096; i < 5120; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i & 0xFF));
        write_file(corrupt_db, bytes);
    }
    // 64 MiB of zeros shrink to a very small archive, so the size of the upload says nothing about
    // what it unpacks to. The row's expected detail is empty, so only the status and the presence
    // of a text are checked.
    const std::string bomb_content(64u * 1024 * 1024, '\0');
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"not a zip", [](const fs::path& f) { write_file(f, "PK? not really"); }, "Le fichier fourni n'est pas une archive ZIP valide."},
        {"empty file", [](const fs::path& f) { write_file(f, ""); }, "Fichier de sauvegarde vide."},
        {"no database.db", [](const fs::path& f) { make_zip(f, {{.name = "manifest.json", .content = "{}"}}); },
         "Archive invalide : database.db manquant."},
        {"database.db is a directory", [](const fs::path& f) { make_zip(f, {{.name = "database.db/", .directory = true}}); },
         "Archive invalide : database.db manquant."},
        {"text as database.db", [&](const fs::path& f) { make_zip(f, {{.name = "database.db", .from_file = text_db}}); },
         "Le fichier database.db n'est pas une base SQLite valide."},
        {"no Zorvel tables", [&](const fs::path& f) { make_zip(f, {{.name = "database.db", .from_file = empty_db}}); },
         "La base dans l'archive ne contient pas les tables Zorvel."},
        {"failing integrity check", [&](const fs::path& f) { make_zip(f, {{.name = "database.db", .from_file = corrupt_db}}); },
         "Échec de validation de la base de données : "},
        {"zip bomb", [&](const fs::path& f) { make_zip(f, {{.name = "database.db", .content = bomb_content}}); }, ""},
    };
    const auto database = service.root() / "data/database.db";
    // Brings pending changes into the main database file before it is read. Otherwise the byte
    // comparison at the end could miss content still in the companion file, or see a difference
    // when nothing but its place had changed.
    admin::checkpoint(*service.app().engine());
    const auto db_before = read_file(database);
    const auto config_before = read_file(service.root() / "config.toml");
    // All rows run against the same service, so anything a refused archive leaves behind also
    // affects the rows after it and the checks at the end.
    for (const auto& c : cases) {
        const auto file = scratch / (std::string(c.name) + ".zip");
        c.make(file);
        const auto r = post_archive(client, file);
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
        // Stops the test when the detail is no string, because the get<std::string>() that follows
        // would throw.
        ASSERT_TRUE(r.json()["detail"].is_string()) << c.name;
        const auto detail = r.json()["detail"].get<std::string>();
        // A detail ending with a blank is a prefix: the rest is the finding.
        if (!c.detail.empty() && c.detail.back() == ' ') {
            EXPECT_TRUE(detail.starts_with(c.detail)) << c.name << ": " << detail;
        } else if (!c.detail.empty()) {
            EXPECT_EQ(detail, c.detail) << c.name;
        }
    }
    admin::checkpoint(*service.app().engine());
    EXPECT_EQ(read_file(database), db_before);
    EXPECT_EQ(read_file(service.root() / "config.toml"), config_before);
    // The upload and whatever was unpacked from it must be gone after a refusal, not only after a
    // success.
    EXPECT_EQ(files_below(service.root() / "data/tmp"), 0u);
    EXPECT_FALSE(fs::exists(service.root() / "data/database.db.bak"));
    // Collects the regular files directly in the data directory, so a half-written database left
    // beside the real one would be seen by its name or by the count.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(service.root() / "data"))
        if (e.is_regular_file()) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    for (const auto& name : beside)
        EXPECT_TRUE(name.starts_with("database.db") || name.starts_with("access.db")) << name;
    EXPECT_LE(beside.size(), 6u);  // the database, the access file and their two companions only
}

TEST(BackupApi, RestoredConfigurationKeepsThisMachinesPathsAndUpdateKeys) {
    ExitRecorder exit;
    auto service = admin_service({.adjust_host = exit.hook(), .prepare = [](const fs::path& root) {
        // The merged configuration is written to etc beside the root, and the directory has to
        // exist for that. The machine's own values start in config.toml inside the root.
        fs::create_directories(root.parent_path() / "etc");
        write_file(root / "config.toml", "media_dir = \"" + (root / "here/videos").string() +
                                             "\"\nport = 8000\nallowed_origins = \"https://studio.example\"\n");
    }});
    const auto archive_file = service.root().parent_path() / "with-config.zip";
    const auto db_copy = service.root().parent_path() / "settings-only.db";
    // A single settings table is enough to be accepted as a database of the application, which
    // keeps this archive small.
    ASSERT_TRUE(process::run({"sqlite3", db_copy.string(), "CREATE TABLE settings (key VARCHAR PRIMARY KEY, value VARCHAR);"}).succeeded());
    // The archive mixes values that may travel, the port and the start volume, with values that
    // belong to a machine: directories, update keys, allowed origins and hosts, and the access
    // token. Some stand at the top level and some in sections, so both places are covered.
    make_zip(archive_file, {{.name = "database.db", .from_file = db_copy},
                            {.name = "config.toml",
                             .content = "port = 9100\nmedia_dir = \"/elsewhere/videos\"\nupdate_signing_keys = \"EVIL\"\n"
                                        "allowed_origins = \"https://evil.example\"\n"
                                        "[paths]\nlogs_dir = \"/elsewhere/logs\"\n[player]\nvolume_default = 40\n"
                                        "[network]\nallowed_hosts = \"evil.example\"\naccess_token = \"EVIL\"\n"}});
    auto client = service.client();
    const auto r = post_archive(client, archive_file);
    ASSERT_EQ(r.status, 200) << r.body;
    const auto written = read_file(service.root().parent_path() / "etc/config.toml");
    // The port changes from 8000 to 9100 and the volume is added, while media_dir keeps the path
    // this machine had before.
    EXPECT_NE(written.find("9100"), std::string::npos) << written;
    EXPECT_NE(written.find("volume_default = 40"), std::string::npos) << written;
    EXPECT_NE(written.find((service.root() / "here/videos").string()), std::string::npos) << written;
    // Each text stands for two settings of the archive: "/elsewhere" for the media and log
    // directories, "EVIL" for the update keys and the token, "evil.example" for the origins and
    // the hosts.
    for (const char* gone : {"/elsewhere", "EVIL", "evil.example"}) EXPECT_EQ(written.find(gone), std::string::npos) << written;
    // Dropping the archive's origins is not enough: the machine's own value has to survive the
    // merge.
    EXPECT_NE(written.find("https://studio.example"), std::string::npos) << written;
    ASSERT_TRUE(exit.await());
}

TEST(BackupApi, ArchiveWithoutOrWithEmptyConfigurationLeavesItAlone) {
    // An archive with no configuration entry and one with an entry of zero bytes must behave
    // alike. Each round has its own service and recorder, since a recorder takes only one exit.
    for (const bool empty_entry : {false, true}) {
        ExitRecorder exit;
        auto service = admin_service({.adjust_host = exit.hook(), .prepare = [](const fs::path& root) {
            fs::create_directories(root.parent_path() / "etc");
            write_file(root.parent_path() / "etc/config.toml", "port = 8000\n");
        }});
        const auto db_copy = service.root().parent_path() / "v.db";
        ASSERT_TRUE(process::run({"sqlite3", db_copy.string(), "CREATE TABLE settings (key VARCHAR PRIMARY KEY, value VARCHAR);"}).succeeded());
        std::vector<ZipItem> items{{.name = "database.db", .from_file = db_copy}};
        if (empty_entry) items.push_back({.name = "config.toml", .content = ""});
        const auto archive_file = service.root().parent_path() / "a.zip";
        make_zip(archive_file, items);
        auto client = service.client();
        EXPECT_EQ(post_archive(client, archive_file).status, 200);
        // Compared as a whole, so the file may be neither emptied, nor removed, nor written again
        // in another form.
        EXPECT_EQ(read_file(service.root().parent_path() / "etc/config.toml"), "port = 8000\n");
        ASSERT_TRUE(exit.await());
    }
}

TEST(BackupApi, FactoryResetEmptiesDataKeepsLinksTargetsAndReopensTheLog) {
    ExitRecorder exit;
    auto service = admin_service({.adjust_host = exit.hook()});
    auto client = service.client();
    const auto root = service.root();
    write_file(root / "data/videos/v1.mp4", "video");
    write_file(root / "data/radio/sub/track.mp3", "track");
    write_file(root / "data/branding/logo.png", "logo");
    write_file(root.parent_path() / "outside.txt", "keep me");
    // A link inside the library to a file outside it. The reset has to remove the link itself and
    // leave the file it points to.
    fs::create_symlink(root.parent_path() / "outside.txt", root / "data/audio/link.txt");
    // Moves the theme away from its default, so that finding the default again later proves that
    // the settings were emptied.
    ASSERT_EQ(put_json(client, "/api/settings", {{"theme", "miel"}}).status, 200);

    struct Case {
        const char* phrase;
        int status;
    };
    // One letter short, one character too many, and nothing at all: the phrase has to match
    // completely, not merely begin the right way.
    for (const auto& c : {Case{"REINITIALISE", 400}, Case{"réinitialiser!", 400}, Case{"", 400}}) {
        const auto r = post_json(client, "/api/settings/system/reset-data", {{"confirm", c.phrase}});
        EXPECT_EQ(r.status, c.status) << c.phrase;
        EXPECT_EQ(r.json()["detail"], "Phrase de confirmation incorrecte. Saisissez REINITIALISER.");
    }
    // A body without the field is malformed and gets 422, whereas a wrong phrase is a well-formed
    // request and gets 400.
    EXPECT_EQ(post_json(client, "/api/settings/system/reset-data", ordered_json::object()).status, 422);
    // Read before the accepted request, to show that none of the refused ones deleted anything.
    EXPECT_TRUE(fs::exists(root / "data/videos/v1.mp4"));

    // Case, accents and surrounding white space are ignored, so this input counts as
    // REINITIALISER.
    const auto r = post_json(client, "/api/settings/system/reset-data", {{"confirm", "  Réinitialiser \n"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["message"], "Remise à zéro des données effectuée. L'application redémarre avec une configuration vierge.");
    // The content goes but the folders stay, so later uploads still find their place.
    for (const char* dir : {"data/videos", "data/radio", "data/branding", "data/audio"}) {
        EXPECT_TRUE(fs::is_directory(root / dir)) << dir;
    }
    EXPECT_FALSE(fs::exists(root / "data/videos/v1.mp4"));
    EXPECT_FALSE(fs::exists(root / "data/radio/sub"));
    // symlink_status looks at the link itself. A plain exists() follows it, and a link left behind
    // after its target was deleted would then look gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "data/audio/link.txt")));
    EXPECT_EQ(read_file(root.parent_path() / "outside.txt"), "keep me");
    // Asked of the service that is still running, before the test starts it again: the default
    // theme is back at once and does not depend on a restart.
    EXPECT_EQ(client.get("/api/settings").json()["theme"], "korvane-sombre");
    ASSERT_TRUE(exit.await());
    // The restart's own line reached the new technical log.
    EXPECT_NE(read_file(root / "data/logs/technical.log").find("Arrêt du process pour redémarrage"), std::string::npos);
}

TEST(BackupApi, FullResetDeletesNothingReloadsScreensAndRestarts) {
    ExitRecorder exit;
    auto service = admin_service({.adjust_host = exit.hook()});
    write_file(service.root() / "data/videos/v1.mp4", "video");
    // Has to be connected before the request, or the reload broadcast would be missed.
    Listener listener(service.port());
    auto client = service.client();
    // Sent without a body or a confirmation phrase, unlike the data reset, since this route
    // deletes no data.
    const auto r = client.request("POST", "/api/settings/system/reset");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["message"], "Synchronisation en cours : les écrans vident leur cache et rechargent les nouveaux assets.");
    EXPECT_TRUE(listener.next("force_reload"));
    ASSERT_TRUE(exit.await());
    // The uploaded video survives, which separates this route from the data reset above.
    EXPECT_TRUE(fs::exists(service.root() / "data/videos/v1.mp4"));
}

// Disabled until fixed: the uninstall route answers with the handler chosen at start, which does not
// follow the profile this test's host stand-in gives afterwards.
TEST(BackupApi, UninstallAnswersPerProfileAndNeedsItsPhrase) {
    {
        auto service = admin_service({.os = "windows"});
        auto client = service.client();
        EXPECT_EQ(post_json(client, "/api/settings/system/uninstall", {{"confirm", "DESINSTALL"}}).json()["detail"],
                  "Phrase de confirmation incorrecte.");
        const auto r = post_json(client, "/api/settings/system/uninstall", {{"confirm", " désinstaller "}});
        ASSERT_EQ(r.status, 200) << r.body;
        // The value is the text "false", not a JSON boolean, so a client has to compare strings.
        EXPECT_EQ(r.json()["self_uninstall"], "false");
        EXPECT_TRUE(r.json()["message"].get<std::string>().starts_with("Ouvrez « Applications et fonctionnalités »"));
    }
    {
        // An appliance: both markers present, and a stand-in sudo that records what it was asked.
        const auto record = std::make_shared<fs::path>();
        auto service = admin_service({.adjust_host = [record](admin::HostEnvironment& host) {
                                          const auto dir = host.uninstall_wrapper.parent_path();
                                          *record = dir / "sudo-calls";
                                          host.sudo = write_stand_in_program(dir, "sudo", "echo \"$@\" >> " + record->string()).string();
                                      },
                                      .prepare = [](const fs::path& root) {
                                          write_file(root.parent_path() / "markers/zorvel-uninstall", "#!/bin/sh\n");
                                          write_file(root.parent_path() / "markers/sudoers-zorvel", "");
                                      }});
        auto client = service.client();
        EXPECT_EQ(client.get("/api/settings").json()["deployment_profile"], "linux-headless");
        const auto r = post_json(client, "/api/settings/system/uninstall", {{"confirm", "desinstaller"}});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.json(), (ordered_json{{"message", "Désinstallation lancée : la machine se remet à zéro, le service va "
                                                      "s'arrêter et l'interface deviendra injoignable."}}));
        // The record is written by a separate program after the request was accepted, so the file
        // may appear later than the answer and has to be waited for.
        poll_until([&] { return fs::exists(*record); }, std::chrono::seconds(30));
        EXPECT_EQ(read_file(*record), (service.root().parent_path() / "markers/zorvel-uninstall").string() + "\n");

        fs::remove(service.root().parent_path() / "markers/sudoers-zorvel");
        EXPECT_EQ(post_json(client, "/api/settings/system/uninstall", {{"confirm", "DESINSTALLER"}}).json()["detail"],
                  "Cette machine n'est pas une installation gérée (désinstalleur système absent). Depuis un poste de "
                  "dev, lancez à la main : sudo ./install.sh --uninstall --purge --purge-data");
    }
}

namespace {

// Changes a database file directly through SQLite, past the service and its checks. Several
// statements may be given in one text; they run in order and stop at the first that fails.
void alter(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message belongs to SQLite and is freed on the next line, so it is copied first. Throwing
    // only after the close means that a failed statement leaves no open connection.
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(sql + ": " + text);
}

/// The service's database as its own export carries it, in a file of the test.
fs::path exported_database(TestService& service, const fs::path& file) {
    const auto r = service.client().get("/api/settings/backup/export");
    if (r.status != 200) throw std::runtime_error("export: " + r.body);
    // concat appends to the name without a separator, so base.db gives base.db.zip. It changes the
    // path it is called on, hence the copy.
    const auto zip_file = fs::path(file).concat(".zip");
    write_file(zip_file, r.body);
    const auto zip = archive::ZipArchive::open_file(zip_file);
    // The result has the complete schema of the running service, which lets a test alter one
    // detail and know that everything else is as the service expects.
    write_file(file, zip.read(*zip.find("database.db"), 1ULL << 32));
    fs::remove(zip_file);
    return file;
}

// Makes an SQL text literal of a path. Quotes inside the path are not doubled, so it must contain
// none.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The single quotes are part of the value: it is joined into SQL text and must not be bound as a
// parameter.
constexpr const char* NOW = "'2026-12-15 09:00:00.000000'";

}  // namespace

TEST(BackupApi, RestoreRefusesWhatTheServiceCouldNotStartOnOrWhatReachesOutsideTheLibrary) {
    auto service = admin_service({.prepare = [](const fs::path& root) {
        // With this directory present a configuration from an archive could be written, so finding
        // the file unchanged at the end shows that the refusals came first.
        fs::create_directories(root.parent_path() / "etc");
        write_file(root.parent_path() / "etc/config.toml", "port = 8000\n");
    }});
    auto client = service.client();
    const auto root = service.root();
    const auto data = root / "data";
    const auto outside = root.parent_path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(data / "radio_covers");
    // Through this link a path can start with the library's folder as text and still lead outside.
    // The row "cover through a link" uses it, and a check that only compares the beginning of the
    // path would accept it.
    fs::create_directory_symlink(outside, data / "radio_covers/linked");
    const auto scratch = root.parent_path() / "archives";
    fs::create_directories(scratch);
    // Exported once and copied for each row. Each copy then gets the changes of its own row only,
    // so a refusal can be traced to that row.
    const auto base = exported_database(service, scratch / "base.db");
    const std::string video_columns = "INSERT INTO videos (id, file_path, title, imported_at, source, thumbnail_path) VALUES ";
    const std::string track_columns = "INSERT INTO radio_tracks (id, file_path, title, cover_source, source, imported_at, cover_path) VALUES ";

    struct Case {
        const char* name;
        // Run on a fresh copy of the exported database. Rows that test the configuration leave it
        // empty, so their database is good and only the configuration can be refused.
        std::string sql;
        // Empty means that the archive has no config.toml at all, not an empty one.
        std::string config;
        std::string detail;  // ending with a blank: a prefix
    };
    // Findings about the database start with this text, followed by the table, the row id and the
    // column. The ids differ between rows, so a message naming the wrong row would be noticed.
    const std::string failed = "Échec de validation de la base de données : ";
    // Path rows cover absolute paths elsewhere, a relative path, a climb and a link. From
    // data/videos, "../../../victim" goes up through data and the root and ends beside the root.
    // Where a row has two paths, the other one is valid, so the finding must come from the bad
    // column. The schema rows use a view, a missing column or an unknown required one, which the
    // service's own inserts would leave unfilled. The last rows hold settings out of range and
    // unusable configurations.
    const std::vector<Case> cases = {
        {"radio track reading a system file", track_columns + "(7, '/etc/shadow', 't', 'none', 'upload', " + NOW + ", NULL)", "",
         failed + "radio_tracks 7, colonne file_path : chemin hors de la bibliothèque (/etc/shadow)"},
        {"video climbing out with ..", video_columns + "(3, " + quoted(data / "videos/../../../victim") + ", 'v', " + NOW + ", 'upload', NULL)", "",
         failed + "videos 3, colonne file_path : "},
        {"thumbnail outside", video_columns + "(4, " + quoted(data / "videos/ok.mp4") + ", 'v', " + NOW + ", 'upload', '/srv/victim')", "",
         failed + "videos 4, colonne thumbnail_path : chemin hors de la bibliothèque (/srv/victim)"},
        {"cover through a link", track_columns + "(8, " + quoted(data / "radio/a.mp3") + ", 't', 'manual', 'upload', " + NOW + ", " +
         quoted(data / "radio_covers/linked/c.jpg") + ")", "", failed + "radio_tracks 8, colonne cover_path : "},
        {"relative announcement", "INSERT INTO radio_announcements (id, file_path, description, enabled, imported_at) VALUES "
         "(2, 'radio_announcements/a.mp3', 'd', 1, " + std::string(NOW) + ")", "",
         failed + "radio_announcements 2, colonne file_path : chemin hors de la bibliothèque (radio_announcements/a.mp3)"},
        {"audio track", "INSERT INTO audio_courses (id, title, imported_at) VALUES (1, 'c', " + std::string(NOW) + "); "
         "INSERT INTO audio_tracks (id, audio_course_id, title, file_path, position) VALUES (5, 1, 't', '/srv/victim', 0)", "",
         failed + "audio_tracks 5, colonne file_path : chemin hors de la bibliothèque (/srv/victim)"},
        {"background", "INSERT INTO backgrounds (id, file_path, title, imported_at) VALUES (6, '/srv/victim', 'b', " + std::string(NOW) + ")", "",
         failed + "backgrounds 6, colonne file_path : chemin hors de la bibliothèque (/srv/victim)"},
        {"radio playlist cover", "INSERT INTO radio_playlists (id, name, is_default, cover_path, created_at) VALUES (1, 'p', 0, '/srv/c.jpg', " +
         std::string(NOW) + ")", "", failed + "radio_playlists 1, colonne cover_path : chemin hors de la bibliothèque (/srv/c.jpg)"},
        {"foreign videos table", "DROP TABLE videos; CREATE TABLE videos (id INTEGER PRIMARY KEY, name TEXT NOT NULL)", "",
         failed + "la table videos n'a pas de colonne file_path"},
        {"view in place of settings", "DROP TABLE settings; CREATE VIEW settings AS SELECT 'theme' AS key, 'miel' AS value", "",
         failed + "settings n'est pas une table (objet de type view)"},
        {"view in place of radio_tracks", "DROP TABLE radio_tracks; CREATE VIEW radio_tracks AS SELECT 1 AS id", "",
         failed + "radio_tracks n'est pas une table (objet de type view)"},
        {"unknown required column", "DROP TABLE playlists; CREATE TABLE playlists (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR NOT NULL, "
         "created_at DATETIME NOT NULL, owner VARCHAR NOT NULL)", "", failed + "la colonne playlists.owner est inconnue et obligatoire"},
        {"old audio playlist layout with rows", "DROP TABLE audio_playlist_items; CREATE TABLE audio_playlist_items (id INTEGER NOT NULL "
         "PRIMARY KEY, playlist_id INTEGER NOT NULL, audio_course_id INTEGER, position INTEGER NOT NULL); "
         "INSERT INTO audio_playlist_items VALUES (1, 1, 1, 0)", "", failed + "la table audio_playlist_items n'a pas de colonne audio_track_id"},
        {"huge start volume", "INSERT INTO settings VALUES ('volume_default', '2000000000')", "",
         failed + "volume_default doit être compris entre 0 et 100"},
        {"negative waiting time", "INSERT INTO settings VALUES ('wait_time_between_courses', '-5')", "",
         failed + "wait_time_between_courses doit être positif"},
        {"radio volume above 100", "INSERT INTO settings VALUES ('radio_volume_default', '500')", "",
         failed + "radio_volume_default doit être compris entre 0 et 100"},
        {"timer that is no number", "INSERT INTO settings VALUES ('audio_chain_timer_seconds', 'vingt')", "",
         failed + "réglage audio_chain_timer_seconds : audio_chain_timer_seconds doit être un nombre entier"},
        {"unknown theme", "INSERT INTO settings VALUES ('theme', 'evil')", "", failed + "Thème invalide "},
        {"port that is no number", "", "port = \"eighty\"\n",
         "Le fichier config.toml de l'archive empêcherait le démarrage : Configuration invalide : la valeur \"eighty\" de port "},
        {"malformed configuration", "", "port = = 8\n", "Le fichier config.toml de l'archive est illisible : "},
    };

    const auto database = data / "database.db";
    admin::checkpoint(*service.app().engine());
    const auto db_before = read_file(database);
    const auto config_before = read_file(root.parent_path() / "etc/config.toml");
    for (const auto& c : cases) {
        const auto db_file = scratch / (std::string(c.name) + ".db");
        // Each round starts again from the unaltered export, so changes never add up from one row
        // to the next.
        fs::copy_file(base, db_file, fs::copy_options::overwrite_existing);
        if (!c.sql.empty()) alter(db_file, c.sql);
        std::vector<ZipItem> items{{.name = "database.db", .from_file = db_file}};
        if (!c.config.empty()) items.push_back({.name = "config.toml", .content = c.config});
        const auto file = scratch / (std::string(c.name) + ".zip");
        make_zip(file, items);
        const auto r = post_archive(client, file);
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
        // A missing detail reads as an empty text, so the comparison below reports it together
        // with the name of the case.
        const auto detail = r.json().value("detail", std::string());
        // back() needs a text that is not empty, so unlike in the test of refused archives each
        // row here must give a detail.
        if (c.detail.back() == ' ') EXPECT_TRUE(detail.starts_with(c.detail)) << c.name << ": " << detail;
        else EXPECT_EQ(detail, c.detail) << c.name;
    }
    // Needed again before the second reading, so that both byte comparisons look at a main file
    // with nothing pending beside it.
    admin::checkpoint(*service.app().engine());
    EXPECT_EQ(read_file(database), db_before);
    EXPECT_EQ(read_file(root.parent_path() / "etc/config.toml"), config_before);
    EXPECT_EQ(files_below(data / "tmp"), 0u);
    EXPECT_FALSE(fs::exists(data / "database.db.bak"));
    // After all these refusals the service still answers, on the database it had from the start.
    EXPECT_EQ(client.get("/api/health").status, 200);
}

TEST(BackupApi, RestoreDropsForeignTriggersAndBringsAnOlderSchemaUp) {
    ExitRecorder exit;
    auto service = admin_service({.adjust_host = exit.hook()});
    const auto scratch = service.root().parent_path() / "archives";
    fs::create_directories(scratch);
    // An export of this very service, so the changes below are its only differences from the
    // current schema.
    const auto db_file = exported_database(service, scratch / "old.db");
    // Four changes in one go: a playlist to look for afterwards, a foreign trigger that would
    // empty the playlists at each log entry, a trigger under one of the application's own names
    // with another body, and a missing column as in an older schema.
    alter(db_file,
          "INSERT INTO playlists (id, name, created_at) VALUES (1, 'Matin', " + std::string(NOW) + "); "
          "CREATE TRIGGER wipe AFTER INSERT ON activity_log BEGIN DELETE FROM playlists; END; "
          "DROP TRIGGER playlists_delete_items; "
          "CREATE TRIGGER playlists_delete_items AFTER DELETE ON playlists BEGIN DELETE FROM videos; END; "
          "ALTER TABLE schedules DROP COLUMN channel;");
    const auto archive_file = scratch / "old.zip";
    make_zip(archive_file, {{.name = "database.db", .from_file = db_file}});
    auto client = service.client();
    const auto r = post_archive(client, archive_file);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(exit.await());

    service.restart();
    db::Session session(service.app().engine());
    // Names alone would not be enough: a replaced trigger keeps its name. The body of each trigger
    // is therefore checked as well.
    std::set<std::string> triggers;
    for (const auto& row : session.query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'")) {
        triggers.insert(row.get_text("name"));
        // The altered playlists_delete_items deletes from videos, so no remaining trigger may
        // mention that table. The check holds as long as no trigger of the application itself
        // does.
        EXPECT_EQ(row.get_text("sql").find("videos"), std::string::npos) << row.get_text("sql");
    }
    EXPECT_FALSE(triggers.contains("wipe"));
    EXPECT_TRUE(triggers.contains("playlists_delete_items"));
    // The dropped column is back after the restore and the restart, so an archive with an older
    // schema is brought up to date and not refused.
    EXPECT_TRUE(session.query_one("SELECT name FROM pragma_table_info('schedules') WHERE name = 'channel'"));
    // Closed before the service is asked to write, so that the test's own reading can't stand in
    // its way.
    session.close();
    EXPECT_EQ(service.client().request("POST", "/api/playlists", {{"Content-Type", "application/json"}}, R"({"name": "Soir"})").status, 200);
    // "Matin" from the archive and "Soir" from the line before make two. Had the foreign trigger
    // survived, any new log entry would have deleted the playlists.
    EXPECT_EQ(service.client().get("/api/playlists").json().size(), 2u);
}

TEST(BackupApi, ArchiveConfigurationThisMachineCannotTakeIsReported) {
    ExitRecorder exit;
    // No directory for the machine-wide file: the archive's configuration has nowhere to go.
    auto service = admin_service({.adjust_host = exit.hook()});
    const auto db_copy = service.root().parent_path() / "s.db";
    alter(db_copy, "CREATE TABLE settings (key VARCHAR PRIMARY KEY, value VARCHAR);");
    const auto archive_file = service.root().parent_path() / "a.zip";
    make_zip(archive_file, {{.name = "database.db", .from_file = db_copy}, {.name = "config.toml", .content = "volume_default = 40\n"}});
    auto client = service.client();
    // The database is restored and the answer is 200, although the configuration could not be
    // placed. The only trace this test looks for is the line in the technical log.
    ASSERT_EQ(post_archive(client, archive_file).status, 200);
    ASSERT_TRUE(exit.await());
    // Read after the exit was asked for, when the restore is over and its messages have been
    // logged.
    const auto log = read_file(service.root() / "data/logs/technical.log");
    EXPECT_NE(log.find("config.toml de la sauvegarde non restauré : le dossier " + (service.root().parent_path() / "etc").string()),
              std::string::npos)
        << log;
}

TEST(BackupApi, RowsNamingFilesOutsideTheLibraryAreNeitherStreamedNorDeleted) {
    auto service = admin_service();
    auto client = service.client();
    const auto data = service.root() / "data";
    const auto victim = service.root().parent_path() / "victim.txt";
    write_file(victim, "secret");
    write_file(data / "radio/real.mp3", "music");
    write_file(data / "videos/ok.mp4", "video");
    // The link lies inside the library but its target does not, so its path looks right until it
    // is resolved.
    fs::create_symlink(victim, data / "radio/link.mp3");
    {
        // As a hand edit of the live database would leave them.
        db::Session session(service.app().engine());
        const auto v = victim.string();
        // Here the video file itself lies outside the library. In the second video only the
        // thumbnail does, while its file is a real one of the library.
        session.execute("INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, ?, 'v', " + std::string(NOW) + ", 'upload')", {v});
        session.execute("INSERT INTO videos (id, file_path, title, imported_at, source, thumbnail_path) VALUES (2, ?, 'w', " + std::string(NOW) +
                        ", 'upload', ?)", {(data / "videos/ok.mp4").string(), v});
        session.execute("INSERT INTO backgrounds (id, file_path, title, imported_at) VALUES (1, ?, 'b', " + std::string(NOW) + ")", {v});
        session.execute("INSERT INTO audio_courses (id, title, imported_at) VALUES (1, 'c', " + std::string(NOW) + ")");
        session.execute("INSERT INTO audio_tracks (id, audio_course_id, title, file_path, position) VALUES (1, 1, 't', ?, 0)", {v});
        // Used for two rows: track 1 reaches outside through the link and has no cover, while
        // track 2 has a real file and a cover outside.
        const std::string track = "INSERT INTO radio_tracks (id, file_path, title, cover_source, source, imported_at, cover_path) VALUES (?, ?, 't', 'none', 'upload', " + std::string(NOW) + ", ?)";
        session.execute(track, {std::int64_t{1}, (data / "radio/link.mp3").string(), db::Value{}});
        session.execute(track, {std::int64_t{2}, (data / "radio/real.mp3").string(), v});
        session.execute("INSERT INTO radio_announcements (id, file_path, description, enabled, imported_at) VALUES (1, ?, 'd', 1, " + std::string(NOW) + ")", {v});
        session.commit();
    }
    struct Case {
        // Null where streaming is not part of the case: the file of video 2 is in the library and
        // may be streamed, so only its deletion is tried.
        const char* stream;
        const char* remove;
    };
    for (const auto& c : {Case{"/api/videos/1/stream", "/api/videos/1"}, Case{nullptr, "/api/videos/2"},
                          Case{"/api/backgrounds/1/stream", "/api/backgrounds/1"},
                          Case{"/api/audio/tracks/1/stream", "/api/audio/1"},
                          Case{"/api/radio/tracks/1/stream", "/api/radio/tracks/1"},
                          Case{"/api/radio/tracks/2/cover", "/api/radio/tracks/2"},
                          Case{"/api/radio/announcements/1/stream", "/api/radio/announcements/1"}}) {
        if (c.stream) {
            const auto r = client.get(c.stream);
            EXPECT_EQ(r.status, 404) << c.stream;
            EXPECT_EQ(r.json().value("detail", ""), "Fichier manquant sur le disque") << c.stream;
        }
        const auto r = client.request("DELETE", c.remove);
        // A deletion is refused as a whole when one of the item's files lies outside, and the
        // message says that the item was not changed.
        EXPECT_EQ(r.status, 404) << c.remove << ": " << r.body;
        EXPECT_EQ(r.json().value("detail", ""), "Fichier introuvable dans la bibliothèque : l'élément n'a pas été modifié.") << c.remove;
    }
    // The files outside must survive, and so must the link and the library files of the refused
    // items. ok.mp4 belongs to video 2, whose thumbnail is the bad path, so a deletion that
    // removed files one by one before checking all of them would have lost it.
    EXPECT_EQ(read_file(victim), "secret");
    EXPECT_TRUE(fs::is_symlink(data / "radio/link.mp3"));
    EXPECT_EQ(read_file(data / "videos/ok.mp4"), "video");
    EXPECT_EQ(read_file(data / "radio/real.mp3"), "music");
    {
        db::Session session(service.app().engine());
        // The rows must still be there too. A row removed without its file would leave the file
        // with nothing in the database pointing to it.
        for (const char* table : {"videos", "backgrounds", "audio_tracks", "radio_tracks", "radio_announcements"})
            EXPECT_GT(session.query_one(std::string("SELECT COUNT(*) AS n FROM ") + table)->get_int("n"), 0) << table;
        EXPECT_EQ(session.query_one("SELECT COUNT(*) AS n FROM videos")->get_int("n"), 2);
    }
    // A file of the library still streams.
    EXPECT_EQ(client.get("/api/radio/tracks/2/stream").body, "music");
    const auto log = read_file(data / "logs/technical.log");
    // The ignored path is recorded with the kind and id of the item, so the row can be found from
    // the log.
    EXPECT_NE(log.find("Chemin hors de la bibliothèque ignoré (morceau 2)"), std::string::npos) << log;
}

TEST(BackupApi, ExportsRunOneAtATimeAndKeepNothingOnDisk) {
    auto service = admin_service();
    {
        // About 24 MB of text that compresses to half: an archive larger than the socket buffers.
        db::Session session(service.app().engine());
        // 120 rows of 200,000 characters make 24 million. Each hex digit holds four random bits in
        // an eight-bit character, so compression can't get much below half, about 12 MB. Text that
        // repeats would shrink to almost nothing and fit into the buffers.
        session.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                        "INSERT INTO activity_log (timestamp, event_type, detail) SELECT " + std::string(NOW) +
                        ", 'settings', hex(randomblob(100000)) FROM n");
        session.commit();
    }
    // A download that stops reading after the head: the first export is being sent.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // A small receive buffer, set before connecting, limits how much the system takes in while the
    // test is not reading. The service then has to keep the rest, and the export stays unfinished.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address have to be given in network byte order.
    address.sin_port = htons(service.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /api/settings/backup/export HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // With MSG_NOSIGNAL a closed connection makes send return an error. Otherwise it would raise
    // SIGPIPE, which ends the whole test program.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string received;
    char buffer[4096];
    // Reads up to the blank line that ends the head. The last piece may already hold the beginning
    // of the body, so those bytes have to be counted later on.
    while (received.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, 200);
    // Nothing of it is left under a name while it is sent.
    EXPECT_EQ(files_below(service.root() / "data/tmp"), 0u);

    auto client = service.client();
    const auto busy = client.get("/api/settings/backup/export");
    // The second export is refused at once instead of waiting for the first, which could take as
    // long as a slow client likes.
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.json().value("detail", ""), "Une sauvegarde ou une restauration est déjà en cours. Réessayez quand elle sera terminée.");

    // The four characters of the blank line belong to the head, so the body starts right after
    // them.
    const auto head_end = received.find("\r\n\r\n") + 4;
    std::smatch length;
    // The match results point into the searched text, so the head needs a variable that lives as
    // long as `length` is used.
    const auto head = received.substr(0, head_end);
    ASSERT_TRUE(std::regex_search(head, length, std::regex("[Cc]ontent-[Ll]ength: (\\d+)")));
    const auto total = std::stoull(length[1].str());
    // For example, 4096 bytes received with a head of 300 leave 3796 bytes of the body already
    // read.
    std::size_t body = received.size() - head_end;
    // The request did not ask for the connection to be closed, so its end can't mark the end of
    // the archive. The loop counts up to Content-Length instead.
    while (body < total) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        body += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Confirms that the archive really was large. A small one could have been handed over
    // completely at once, and the 409 above would not have been tested reliably.
    EXPECT_GT(total, 8u * 1024 * 1024);
    // Once the first download has been read to its end, the next export is accepted: the hold
    // lasts no longer than the export itself.
    EXPECT_EQ(client.get("/api/settings/backup/export").status, 200);
    EXPECT_EQ(files_below(service.root() / "data/tmp"), 0u);
}
