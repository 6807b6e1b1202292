// The service killed with SIGKILL (what a power cut does to the process) in the middle of an upload,
// a conversion, a burst of writes, radio and course imports and a scheduled class, then started
// again on the same data root: it starts, what was half-written is gone, every write a client saw
// acknowledged is there, the database is intact, no child of the killed service runs on, and the
// class a schedule launched plays again or is offered for resume.
#include "fixtures/test_media.hpp"
#include "fixtures/zip_maker.hpp"
#include "media/library_service.hpp"
#include "support/http_client.hpp"
#include "support/poll.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

using namespace zorvel;
using test::HttpClient;
using test::ServiceProcess;
using test::TempDir;
using test::entries_in;
using test::poll_until;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The first column of the first row, as text, read straight from the file the service left.
std::string sql_text(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string text;
    // Opened read-only, so the check cannot alter what the service left. It is also used while the
    // service is still running.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            if (const auto* value = sqlite3_column_text(statement, 0)) text = reinterpret_cast<const char*>(value);
        }
        sqlite3_finalize(statement);
    }
    // Any failure, and an empty value too, gives SQLite's error message in place of the text. A
    // comparison with "ok" or "1" then fails and shows the cause.
    if (text.empty()) text = sqlite3_errmsg(db);
    // SQLite usually hands out a handle even when opening fails, so it is closed on every path.
    sqlite3_close(db);
    return text;
}

// Runs a statement on the file the killed service left, as a hand edit would.
void sql_exec(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The message is allocated by SQLite and must be freed by it. On success the pointer is null
    // and the call does nothing.
    sqlite3_free(error);
    sqlite3_close(db);
}

// A data root the killed service left, and what every restart on it must show.
struct KilledRoot {
    TempDir dir;
    fs::path root = dir / "root";
    fs::path data = root / "data";

    explicit KilledRoot(const std::string& name) : dir(name) {}

    // Takes a service already restarted on this root. It adds a playlist to prove that writes
    // work, so a test that counts or compares playlists afterwards must allow for one more.
    void expect_restart_is_clean(ServiceProcess& again) const {
        HttpClient client(again.port());
        EXPECT_EQ(client.get("/api/health").status, 200);
        EXPECT_EQ(sql_text(data / "database.db", "PRAGMA integrity_check"), "ok");
        for (const auto& name : entries_in(data / "tmp")) ADD_FAILURE() << "left in the spool: " << name;
        for (const auto& name : entries_in(data / "videos"))
            EXPECT_FALSE(name.starts_with("temp_")) << "half-written file kept: " << name;
        // The service goes on taking writes.
        EXPECT_EQ(client.request("POST", "/api/playlists", {{"Content-Type", "application/json"}},
                                 R"({"name": "Après redémarrage"})")
                      .status,
                  200);
    }
};

// Uploads a clip that needs no conversion and waits for its row; returns the video's id.
std::int64_t import_video(HttpClient& client, const std::string& name) {
    // A 202 says only that the job was taken on. The video exists once the job reaches "done", and
    // its id is then in `result_id`.
    const auto accepted =
        test::upload(client, "/api/videos/upload", test::media_clip(test::MediaClip::h264_aac_mp4_faststart), name);
    EXPECT_EQ(accepted.status, 202) << accepted.body;
    const auto job = test::await_job(client, accepted.json()["job_id"].get<std::string>());
    EXPECT_EQ(job["stage"], "done") << job.dump();
    return job["result_id"].get<std::int64_t>();
}

// True when the row is listed and its file is on disk. A row whose file was lost in the crash
// counts as missing.
bool video_listed(HttpClient& client, std::int64_t id) {
    for (const auto& video : client.get("/api/videos").json())
        if (video["id"] == id) return fs::exists(video["file_path"].get<std::string>());
    return false;
}

}  // namespace

TEST(CrashSafety, KillDuringAnUploadKeepsEarlierImportsAndEmptiesTheSpool) {
    KilledRoot killed("zorvel-crash-upload");
    std::int64_t earlier = 0;
    {
        ServiceProcess service(killed.root);
        HttpClient client(service.port());
        earlier = import_video(client, "avant.mp4");
        // Keeps an upload open and unfinished, so the kill falls while its bytes are still in the
        // spool folder.
        test::PartialUpload upload(service.port(), killed.data / "tmp");
        // The result is kept and asserted after the kill and the wait, so that a failure here does
        // not skip them.
        const bool spooling = upload.await_spooling();
        service.signal(SIGKILL);
        service.wait(30s);
        ASSERT_TRUE(spooling);
    }
    ServiceProcess again(killed.root);
    killed.expect_restart_is_clean(again);
    HttpClient client(again.port());
    EXPECT_TRUE(video_listed(client, earlier));
}

TEST(CrashSafety, KillDuringAConversionLeavesNoHalfWrittenVideoAndNoFfmpeg) {
    KilledRoot killed("zorvel-crash-convert");
    const auto pid_file = killed.dir / "conversion.pid";
    // The real ffmpeg, reading its input at a twentieth of its speed: the 2-second clip takes 40 s
    // to convert, during which the output grows on disk.
    const auto options = test::with_conversion_stand_in(killed.dir.path(), pid_file,
                                                        "exec \"$REAL_FFMPEG\" -readrate 0.05 \"$@\"");
    std::int64_t earlier = 0;
    pid_t conversion = -1;
    {
        ServiceProcess service(killed.root, options);
        HttpClient client(service.port());
        // Imported before the slow conversion, this video is the finished work that the crash must
        // leave alone. Its format needs no conversion, so the slowed ffmpeg does not hold it up.
        earlier = import_video(client, "avant.mp4");
        const auto accepted = test::upload(client, "/api/videos/upload",
                                           test::media_clip(test::MediaClip::h264_aac_mkv), "cours.mkv");
        ASSERT_EQ(accepted.status, 202) << accepted.body;
        // The pid file appears when the conversion starts. From then on the test can follow the
        // process, even after the service that launched it is dead.
        ASSERT_TRUE(poll_until([&] { return fs::exists(pid_file); }, 60s)) << service.stderr_text();
        conversion = static_cast<pid_t>(std::stol(test::read_file(pid_file)));
        // Killed once the conversion has written part of its output.
        const bool writing = poll_until([&] {
            for (const auto& name : entries_in(killed.data / "videos")) {
                std::error_code ec;
                // An output name alone is not enough: the file must have some bytes, so the
                // restart has a truly half-written video to remove.
                if (name.find("_out_") != std::string::npos && fs::file_size(killed.data / "videos" / name, ec) > 0)
                    return true;
            }
            return false;
        }, 60s);
        service.signal(SIGKILL);
        ASSERT_TRUE(service.wait(30s));
        ASSERT_TRUE(writing) << "the conversion never wrote: " << service.stderr_text();
    }
    // SIGKILL gives the service no chance to stop its children, so ffmpeg has to end without its
    // help. At a twentieth of the speed it would otherwise run for about 40 s.
    EXPECT_TRUE(test::await_process_end(conversion, 30s)) << "ffmpeg outlived the service";

    ServiceProcess again(killed.root, options);
    killed.expect_restart_is_clean(again);
    HttpClient client(again.port());
    EXPECT_TRUE(video_listed(client, earlier));
    // The interrupted upload must leave neither a row nor a file: one video is listed, and the
    // folder holds one entry.
    EXPECT_EQ(client.get("/api/videos").json().size(), 1u);
    // The earlier video's file and its thumbnail aside, the videos folder holds nothing.
    EXPECT_EQ(entries_in(killed.data / "videos").size(), 1u);
}

TEST(CrashSafety, KillDuringABurstOfWritesKeepsEveryAcknowledgedOne) {
    KilledRoot killed("zorvel-crash-burst");
    // Filled by the playlist thread and read here after the join. While that thread runs, the main
    // thread looks at the atomic count instead.
    std::vector<std::int64_t> acknowledged_playlists;
    int acknowledged_loads = 0;
    {
        ServiceProcess service(killed.root);
        HttpClient setup(service.port());
        const auto video = import_video(setup, "cours.mp4");

        std::atomic<bool> stop = false;
        std::atomic<int> playlists_seen = 0;
        std::thread playlists([&] {
            try {
                HttpClient client(service.port());
                for (int i = 0; !stop && i < 5000; ++i) {
                    const auto r = client.request("POST", "/api/playlists", {{"Content-Type", "application/json"}},
                                                  R"({"name": "Rafale )" + std::to_string(i) + R"("})");
                    // An id is recorded only once a 200 with its body has arrived. A request cut
                    // off by the kill is not counted, whether or not its row was written.
                    if (r.status != 200) break;
                    acknowledged_playlists.push_back(r.json()["id"].get<std::int64_t>());
                    ++playlists_seen;
                }
            } catch (const std::exception&) {  // the service dies under it
            }
        });
        // A connection's commands are carried out in order, each with its activity row written
        // before the next begins: the broadcast of load n+1 acknowledges the row of load n.
        int loads_seen = 0;
        try {
            test::WsClient ws(service.port(), "/ws/playback");
            for (int i = 0; i < 5000; ++i) {
                // The kill is sent from inside the loop, once at least 40 loads and 20 playlists
                // have been answered, and the next load is sent straight after. The process
                // therefore dies with both kinds of write under way.
                if (loads_seen >= 40 && playlists_seen >= 20) service.signal(SIGKILL);
                ws.send_json({{"command", "load"}, {"params", {{"video_id", video}}}});
                bool answered = false;
                // Skips the other broadcasts until the one caused by the load. An answer that does
                // not come within 10 s ends the burst, and a broken connection ends it through the
                // exception.
                while (auto message = ws.receive_json(10s)) {
                    if ((*message)["event"] == "state_change" && (*message)["cause"] == "load") {
                        answered = true;
                        break;
                    }
                }
                if (!answered) break;
                ++loads_seen;
            }
        } catch (const std::exception&) {
        }
        // The playlist thread is stopped and joined before its results are read. The second
        // SIGKILL covers a burst that ended before reaching the numbers that trigger the first.
        stop = true;
        playlists.join();
        service.signal(SIGKILL);
        service.wait(30s);
        // The last broadcast seen has no successor to acknowledge its row, so it is not counted:
        // 40 loads seen give 39 acknowledged rows, the minimum asked for below.
        acknowledged_loads = loads_seen - 1;
        ASSERT_GE(acknowledged_loads, 39);
        ASSERT_GE(acknowledged_playlists.size(), 20u);
    }
    ServiceProcess again(killed.root);
    killed.expect_restart_is_clean(again);
    const auto started = std::stoi(
        sql_text(killed.data / "database.db", "SELECT count(*) FROM activity_log WHERE event_type = 'video_started'"));
    // More rows than acknowledged are allowed, since the last load may have been written just
    // before the kill. Fewer would mean a lost write.
    EXPECT_GE(started, acknowledged_loads);
    HttpClient client(again.port());
    std::set<std::int64_t> kept;
    for (const auto& playlist : client.get("/api/playlists").json()) kept.insert(playlist["id"].get<std::int64_t>());
    // The playlist added by the restart check is also in `kept`. That does no harm, as only
    // missing ids count here.
    for (const auto id : acknowledged_playlists) EXPECT_TRUE(kept.contains(id)) << "playlist " << id << " lost";
}

TEST(CrashSafety, KillDuringAnExportOrARestoreLeavesNoScratchFiles) {
    KilledRoot killed("zorvel-crash-backup");
    // Carries the archive from the first round to the second: the export round ends with a
    // complete export, which the restore round sends back.
    std::string archive;
    for (const std::string operation : {"export", "restore"}) {
        {
            ServiceProcess service(killed.root);
            if (operation == "export") {
                // About 48 MB: the copy and the compression take long enough to be cut short.
                sqlite3* db = nullptr;
                // Written straight into the database while the service is running, so the busy
                // timeout lets this connection wait up to 30 s for the service's own writes.
                sqlite3_open((killed.data / "database.db").c_str(), &db);
                sqlite3_busy_timeout(db, 30000);
                // Sixty rows of 400,000 random bytes, each 800,000 characters once in hex, make
                // 48,000,000 characters. Random data keeps the archive large, because compression
                // can gain little beyond undoing the hex.
                ASSERT_EQ(sqlite3_exec(db,
                                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                                       "INSERT INTO activity_log (timestamp, event_type, detail) SELECT "
                                       "'2026-12-15 09:00:00.000000', 'settings', hex(randomblob(400000)) FROM n",
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK)
                    << sqlite3_errmsg(db);
                sqlite3_close(db);
            }
            // The request blocks until the service dies, so it has its own thread and the main one
            // can watch for scratch files. The exception is caught inside because one that leaves
            // a std::thread ends the whole test program.
            std::thread client([&] {
                try {
                    HttpClient http(service.port());
                    if (operation == "export") {
                        http.get("/api/settings/backup/export");
                    } else {
                        const std::string boundary = "zorvelCrashBoundary";
                        // The multipart body is put together by hand around the archive's raw
                        // bytes. The boundary in the header must match the one in the body, where
                        // "--" precedes it, and also follows it at the end.
                        http.request("POST", "/api/settings/backup/restore",
                                     {{"Content-Type", "multipart/form-data; boundary=" + boundary}},
                                     "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"b.zip\"\r\n"
                                     "Content-Type: application/zip\r\n\r\n" + archive + "\r\n--" + boundary + "--\r\n");
                    }
                } catch (const std::exception&) {  // the service dies under it
                }
            });
            // Scratch files are looked for both in the spool and directly in the data folder. The
            // first one seen shows that the work is under way and is the signal to kill.
            const bool working = poll_until([&] {
                for (const auto& dir : {killed.data / "tmp", killed.data})
                    for (const auto& name : entries_in(dir))
                        if (name.starts_with("zorvel-scratch-")) return true;
                return false;
            }, 60s);
            service.signal(SIGKILL);
            service.wait(30s);
            // Joined before the assertion, because returning from the test with a thread still
            // joinable would end the program.
            client.join();
            ASSERT_TRUE(working) << operation << " never wrote a scratch file: " << service.stderr_text();
        }
        ServiceProcess again(killed.root);
        killed.expect_restart_is_clean(again);
        // The restart check covers the spool folder. This one covers scratch files placed next to
        // the database.
        for (const auto& name : entries_in(killed.data)) EXPECT_FALSE(name.starts_with("zorvel-scratch-")) << name;
        const auto log = test::read_file(killed.data / "logs/technical.log");
        // Both rounds use the same log, so the search goes from the end to find the latest
        // message. A scratch name must follow it, which shows that the log says what was removed.
        const auto line = log.rfind("Fichiers de travail de sauvegarde ou de restauration abandonnés supprimés au démarrage");
        ASSERT_NE(line, std::string::npos) << operation;
        EXPECT_NE(log.find("zorvel-scratch-", line), std::string::npos) << log.substr(line, 400);
        if (operation == "export") {
            // Taken after the restart, so it also shows that a full export works once the remains
            // of the interrupted one are gone. The large rows are still in the database, which
            // makes the restore long enough to interrupt.
            const auto whole = HttpClient(again.port()).get("/api/settings/backup/export");
            ASSERT_EQ(whole.status, 200) << whole.body;
            archive = whole.body;
        }
    }
}

namespace {

// The names a folder holds that an import generated or left, everything else aside.
std::set<std::string> names_starting(const fs::path& dir, const std::vector<std::string>& prefixes) {
    // A set, so a name that matches more than one prefix counts once. An empty result means that
    // no such name is there.
    std::set<std::string> found;
    for (const auto& name : entries_in(dir))
        for (const auto& prefix : prefixes)
            if (name.starts_with(prefix)) found.insert(name);
    return found;
}

// Imports one MP3 into the radio and waits for its row; returns the names in radio/ afterwards.
std::set<std::string> import_radio_track(HttpClient& client, const fs::path& radio_dir) {
    const auto accepted = test::post_form(client, "/api/radio/tracks/upload",
                                          {{"files", "avant.mp3", test::read_file(test::media_clip(test::MediaClip::mp3_1s))}});
    EXPECT_EQ(accepted.status, 202) << accepted.body;
    const auto job = test::await_job(client, accepted.json()["job_id"].get<std::string>());
    EXPECT_EQ(job["stage"], "done") << job.dump();
    // The folder's content is returned so that the caller can compare it after the crash: whatever
    // the archive import adds later must be gone again.
    return entries_in(radio_dir);
}

}  // namespace

TEST(CrashSafety, KillDuringARadioArchiveImportLeavesNoTrackWorkspaceOrTemporaryFile) {
    KilledRoot killed("zorvel-crash-radio-zip");
    const auto pid_file = killed.dir / "conversion.pid";
    // The AAC conversion of the archive's last entry reads its input at a hundredth of its speed:
    // the MP3s before it are already placed when the service dies.
    const auto options = test::with_conversion_stand_in(killed.dir.path(), pid_file,
                                                        "exec \"$REAL_FFMPEG\" -readrate 0.01 \"$@\"", "256k");
    const auto archive = killed.dir / "album.zip";
    const auto mp3 = test::media_clip(test::MediaClip::mp3_2s);
    test::make_zip(archive, {{.name = "album/01.mp3", .from_file = mp3},
                             {.name = "album/02.mp3", .from_file = mp3},
                             {.name = "album/03.mp3", .from_file = mp3},
                             // WAV content under a name browsers are not given as is: converted.
                             {.name = "album/04.aif", .from_file = test::media_clip(test::MediaClip::wav_1s)}});
    std::set<std::string> earlier;
    pid_t conversion = -1;
    {
        ServiceProcess service(killed.root, options);
        HttpClient client(service.port());
        // A finished track from before the archive. The cleanup has to tell it from the unfinished
        // ones, and its name set is what must remain.
        earlier = import_radio_track(client, killed.data / "radio");
        ASSERT_EQ(earlier.size(), 1u);
        const auto accepted = test::upload(client, "/api/radio/tracks/upload-zip", archive, "album.zip");
        ASSERT_EQ(accepted.status, 202) << accepted.body;
        ASSERT_TRUE(poll_until([&] { return fs::exists(pid_file); }, 60s)) << service.stderr_text();
        conversion = static_cast<pid_t>(std::stol(test::read_file(pid_file)));
        const bool placed = poll_until([&] {
            // Four temporary names are expected, the three MP3s already placed and the output
            // still being converted, along with the import's workspace in the spool folder.
            return names_starting(killed.data / "radio", {"temp_"}).size() == 4 &&
                   !names_starting(killed.data / "tmp", {"radio_zip_"}).empty();
        }, 60s);
        service.signal(SIGKILL);
        ASSERT_TRUE(service.wait(30s));
        ASSERT_TRUE(placed) << "radio/ held: " << ::testing::PrintToString(entries_in(killed.data / "radio"));
    }
    EXPECT_TRUE(test::await_process_end(conversion, 30s)) << "ffmpeg outlived the service";

    ServiceProcess again(killed.root, options);
    killed.expect_restart_is_clean(again);
    // The whole set of names is compared, so a lost earlier track fails this as much as a leftover
    // from the archive.
    EXPECT_EQ(entries_in(killed.data / "radio"), earlier) << "only the earlier track stays";
    HttpClient client(again.port());
    const auto tracks = client.get("/api/radio/tracks").json();
    ASSERT_EQ(tracks.size(), 1u);
    // Streams the surviving track, so its row must still lead to a file that can be served.
    EXPECT_EQ(client.get("/api/radio/tracks/" + std::to_string(tracks[0]["id"].get<std::int64_t>()) + "/stream").status,
              200);
    const auto log = again.stderr_text();
    // The figures match what was on disk at the kill: the four temporary files in the radio folder
    // and the one workspace. A change in how the import lays out its files changes them.
    EXPECT_NE(log.find("Restes d'imports interrompus par un arrêt brutal supprimés au démarrage : 4 fichier(s) ou "
                       "dossier(s) inachevé(s), 1 dossier(s) ou fichier(s) de travail"),
              std::string::npos)
        << log;
}

TEST(CrashSafety, KillDuringACourseArchiveImportLeavesNoCourseAndNoWorkspace) {
    KilledRoot killed("zorvel-crash-course-zip");
    const auto pid_file = killed.dir / "probe.pid";
    // The duration probe of the archive's last track never ends.
    const auto options = test::with_conversion_stand_in(killed.dir.path(), pid_file, "exec sleep 600", "03 - Fin.mp3",
                                                        "ffprobe");
    const auto mp3 = test::media_clip(test::MediaClip::mp3_1s);
    const auto archive = killed.dir / "cours.zip";
    test::make_zip(archive, {{.name = "01 - Debut.mp3", .from_file = mp3},
                             {.name = "02 - Milieu.mp3", .from_file = mp3},
                             {.name = "03 - Fin.mp3", .from_file = mp3}});
    const auto earlier_archive = killed.dir / "avant.zip";
    test::make_zip(earlier_archive, {{.name = "01 - Avant.mp3", .from_file = mp3}});
    std::set<std::string> earlier;
    pid_t probe = -1;
    {
        ServiceProcess service(killed.root, options);
        HttpClient client(service.port());
        const auto first = test::upload(client, "/api/audio/upload-zip", earlier_archive, "avant.zip",
                                        {{"title", "Cours d'avant"}});
        ASSERT_EQ(first.status, 202) << first.body;
        EXPECT_EQ(test::await_job(client, first.json()["job_id"].get<std::string>())["stage"], "done");
        // One entry for the finished course. The same set must be there after the restart, so
        // nothing of the interrupted course may remain beside it.
        earlier = entries_in(killed.data / "audio");
        ASSERT_EQ(earlier.size(), 1u);
        const auto accepted =
            test::upload(client, "/api/audio/upload-zip", archive, "cours.zip", {{"title", "Cours coupé"}});
        ASSERT_EQ(accepted.status, 202) << accepted.body;
        ASSERT_TRUE(poll_until([&] { return fs::exists(pid_file); }, 60s)) << service.stderr_text();
        probe = static_cast<pid_t>(std::stol(test::read_file(pid_file)));
        // While the last probe hangs, the unpacked archive is still in its workspace. This makes
        // sure there is something for the restart to clean up.
        EXPECT_FALSE(names_starting(killed.data / "tmp", {"audio_zip_"}).empty());
        service.signal(SIGKILL);
        ASSERT_TRUE(service.wait(30s));
    }
    EXPECT_TRUE(test::await_process_end(probe, 30s)) << "ffprobe outlived the service";

    ServiceProcess again(killed.root, options);
    killed.expect_restart_is_clean(again);
    EXPECT_EQ(entries_in(killed.data / "audio"), earlier);
    HttpClient client(again.port());
    EXPECT_EQ(client.get("/api/audio").json().size(), 1u);
    // Only the start of the message is compared, so the counts that follow it are left open here,
    // unlike in the radio test.
    EXPECT_NE(again.stderr_text().find("Restes d'imports interrompus"), std::string::npos) << again.stderr_text();
}

namespace {

// "2026-07-21T10:00:02Z", `ahead` from now.
std::string utc_in(std::chrono::seconds ahead) {
    // The text holds whole seconds, so the fraction is lost and the time can be up to a second
    // nearer than asked: at 10:00:00.7, two seconds ahead gives 10:00:02, which is 1.3 s away.
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
    std::tm tm{};
    // The time must be broken down in UTC, because the text ends in "Z". Local time would move the
    // schedule by the machine's offset.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// `current_video` can be null, and a const JSON null must not be indexed, so the object test comes
// before the id is read.
bool plays(HttpClient& client, std::int64_t video) {
    const auto state = client.get("/api/playback/state?channel=cable").json();
    return state["state"] == "playing" && state["current_video"].is_object() && state["current_video"]["id"] == video;
}

// A one-time schedule of the video on cable two seconds from now, waited for until the class
// plays and the service has marked it.
void schedule_and_await_class(HttpClient& client, const fs::path& database, std::int64_t video) {
    // The start is only two seconds away, which keeps the test short but still in the future when
    // the request arrives.
    const auto created = client.request(
        "POST", "/api/schedule", {{"Content-Type", "application/json"}},
        nlohmann::json{{"target_type", "video"}, {"target_id", video}, {"schedule_type", "once"}, {"run_at", utc_in(2s)}}
            .dump());
    ASSERT_EQ(created.status, 200) << created.body;
    ASSERT_TRUE(poll_until([&] { return plays(client, video); }, 60s));
    // The class can be seen playing before its row is written. Without this second wait the kill
    // could come first, and the restart would have nothing to recover.
    ASSERT_TRUE(poll_until([&] {
        return sql_text(database, "SELECT count(*) FROM playback_state WHERE cause = 'scheduled_class'") == "1";
    }, 60s));
}

// A class launched by a one-time schedule, and the service killed while it plays.
void kill_during_a_scheduled_class(const KilledRoot& killed, std::int64_t& video) {
    // The video's id goes back through the reference because GoogleTest's fatal assertions need a
    // void function. They leave only this helper, so its callers check HasFatalFailure() before
    // going on.
    ServiceProcess service(killed.root);
    HttpClient client(service.port());
    video = import_video(client, "cours.mp4");
    schedule_and_await_class(client, killed.data / "database.db", video);
    service.signal(SIGKILL);
    ASSERT_TRUE(service.wait(30s));
}

}  // namespace

TEST(CrashSafety, AScheduledClassKilledWithinItsGracePlaysAgainAfterTheRestart) {
    KilledRoot killed("zorvel-crash-schedule-grace");
    std::int64_t video = 0;
    kill_during_a_scheduled_class(killed, video);
    if (HasFatalFailure()) return;
    ServiceProcess again(killed.root);
    killed.expect_restart_is_clean(again);
    HttpClient client(again.port());
    // Polled, because the class is started again by the service some time after it begins to
    // answer. No request from the test asks for it.
    EXPECT_TRUE(poll_until([&] { return plays(client, video); }, 60s)) << again.stderr_text();
    // A class that was launched again must not be offered for resume as well, or it could be
    // started twice.
    EXPECT_TRUE(client.get("/api/playback/interrupted").json().is_null());
    EXPECT_NE(again.stderr_text().find("relancée sur 'cable'"), std::string::npos) << again.stderr_text();
}

TEST(CrashSafety, AScheduledClassKilledPastItsGraceIsOfferedForResumeWhereItWas) {
    KilledRoot killed("zorvel-crash-schedule-offer");
    std::int64_t video = 0;
    kill_during_a_scheduled_class(killed, video);
    if (HasFatalFailure()) return;
    // The class had been under way for ten minutes, as the last saved position says.
    sql_exec(killed.data / "database.db",
             "UPDATE playback_state SET interrupted_at = datetime('now', '-10 minutes'), position_seconds = 754.2 "
             "WHERE cause = 'scheduled_class'");
    ServiceProcess again(killed.root);
    killed.expect_restart_is_clean(again);
    HttpClient client(again.port());
    const auto offer = client.get("/api/playback/interrupted").json();
    ASSERT_TRUE(offer.is_object()) << offer.dump();
    // The offer gives its own cause, although the stored row said "scheduled_class" when the
    // service was killed.
    EXPECT_EQ(offer["cause"], "service_interrupted");
    EXPECT_EQ(offer["video_id"], video);
    EXPECT_DOUBLE_EQ(offer["position_seconds"].get<double>(), 754.2);
    // Checked before the resume is sent, since afterwards the same question would be true for the
    // right reason.
    EXPECT_FALSE(plays(client, video)) << "nothing starts by itself past the grace";
    const auto resumed = client.request("POST", "/api/playback/interrupted/resume", {}, "");
    EXPECT_EQ(resumed.status, 200) << resumed.body;
    EXPECT_EQ(resumed.json()["message"], "Lecture reprise");
    const auto state = client.get("/api/playback/state?channel=cable").json();
    EXPECT_EQ(state["current_video"]["id"], video);
    // A position above zero is enough here: the playback did not start again from the beginning.
    // The exact saved value was already checked in the offer.
    EXPECT_GT(state["position_seconds"].get<double>(), 0.0) << state.dump();
    // The resume uses up the offer, so a second request cannot bring the same class back.
    EXPECT_TRUE(client.get("/api/playback/interrupted").json().is_null());
}

TEST(CrashSafety, AScheduledClassEndedCleanlyIsNeitherReplayedNorOffered) {
    struct Case {
        std::string name;
        // Ends the class in the case's own way and must leave the service process ended, because a
        // new one is started on the same root right after.
        std::function<void(ServiceProcess&, HttpClient&, const fs::path& database)> end;
    };
    const std::vector<Case> cases = {
        {"the service stopped with SIGTERM",
         [](ServiceProcess& service, HttpClient&, const fs::path&) {
             // SIGTERM lets the service shut down in order, and this is when it has to remove the
             // mark of the class it was playing.
             service.signal(SIGTERM);
             ASSERT_TRUE(service.wait(30s));
         }},
        {"the class stopped from a remote, then a kill",
         [](ServiceProcess& service, HttpClient& client, const fs::path& database) {
             test::WsClient ws(service.port(), "/ws/playback");
             ws.send_json({{"command", "stop"}});
             // Waits for the stop to take effect before looking at the database, so the two steps
             // fail separately: the playback state first, then its stored mark.
             ASSERT_TRUE(poll_until(
                 [&] { return client.get("/api/playback/state").json()["current_video"].is_null(); }, 60s));
             // The mark goes on the workers, just after the change: the kill comes once it is gone.
             ASSERT_TRUE(
                 poll_until([&] { return sql_text(database, "SELECT count(*) FROM playback_state") == "0"; }, 60s));
             service.signal(SIGKILL);
             ASSERT_TRUE(service.wait(30s));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KilledRoot killed("zorvel-crash-schedule-clean");
        std::int64_t video = 0;
        {
            ServiceProcess service(killed.root);
            HttpClient client(service.port());
            video = import_video(client, "cours.mp4");
            schedule_and_await_class(client, killed.data / "database.db", video);
            // A fatal assertion inside the case returns from that function only, so the checks
            // below still run and are reported under the case's name.
            c.end(service, client, killed.data / "database.db");
        }
        // Read from the file between the two runs. With no row left, the restarted service has
        // nothing to replay or offer, which the two answers below confirm.
        EXPECT_EQ(sql_text(killed.data / "database.db", "SELECT count(*) FROM playback_state"), "0");
        ServiceProcess again(killed.root);
        HttpClient client(again.port());
        EXPECT_TRUE(client.get("/api/playback/interrupted").json().is_null());
        EXPECT_TRUE(client.get("/api/playback/state").json()["current_video"].is_null());
    }
}
