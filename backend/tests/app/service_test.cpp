// The assembled service on a real socket: health, time, boot identifier, static areas and the
// media streams.
#include "core/config/error.hpp"
#include "core/db/session.hpp"
#include "core/db/time_text.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace zorvel;
using test::HttpClient;
using test::TestService;
using test::WsClient;
namespace fs = std::filesystem;

// Checks that starting the service is enough to create the directories, the database and the log,
// before any request is sent.
TEST(Service, FirstStartCreatesTheDataRootAndAnswersHealth) {
    TestService service;
    for (const char* dir : {"data/videos", "data/watched", "data/thumbnails", "data/backgrounds",
                            "data/backgrounds_watched", "data/audio", "data/audio_watched", "data/radio",
                            "data/radio_covers", "data/radio_announcements", "data/radio_watched", "data/logs",
                            "data/branding", "data/tmp"}) {
        EXPECT_TRUE(fs::is_directory(service.root() / dir)) << dir;
    }
    EXPECT_TRUE(fs::exists(service.root() / "data/database.db"));
    EXPECT_TRUE(fs::exists(service.root() / "data/logs/technical.log"));

    auto client = service.client();
    auto health = client.get("/api/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json()["status"], "ok");
    EXPECT_EQ(health.json()["components"]["database"], "ok");
    // Either state of the kiosk passes, so the overall status must be ok even when the kiosk is
    // down.
    EXPECT_TRUE(health.json()["components"]["kiosk"] == "ok" || health.json()["components"]["kiosk"] == "down");

    // Taken before the request, in milliseconds, so the server's own time cannot be lower as long
    // as the clock is not set back in between.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    auto time = client.get("/api/time").json();
    ASSERT_TRUE(time["server_ts"].is_number_integer());
    EXPECT_GE(time["server_ts"].get<std::int64_t>(), before);
}

TEST(Service, EveryPlaybackConnectionFirstReceivesTheSameBootId) {
    TestService service;
    // Both connections are open before either is read. The boot identifier must be the first
    // message on each, or the checks below would look at some other event.
    WsClient a(service.port(), "/ws/playback");
    WsClient b(service.port(), "/ws/playback");
    auto first = a.receive_json();
    auto second = b.receive_json();
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["event"], "boot_id");
    // regex_match covers the whole text: exactly 32 lowercase hexadecimal digits, with nothing
    // before or after them.
    EXPECT_TRUE(std::regex_match((*first)["boot_id"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ((*first)["boot_id"], (*second)["boot_id"]);
}

TEST(Service, FrontEndAndStaticAreasStayInsideTheirDirectories) {
    TestService service;
    test::write_file(service.root() / "data/thumbnails/t1.jpg", "jpeg");
    auto client = service.client();
    struct Case {
        const char* target;
        int status;
        const char* body_part;
    };
    // %2e is an encoded dot and %2F an encoded slash, so the later targets try to climb out of a
    // directory both before and after decoding. The 404 text tells which area answered:
    // Introuvable comes from the front end, Not Found from the thumbnail and branding areas.
    const Case cases[] = {
        {"/", 200, "Zorvel"},
        {"/remote", 200, "Télécommande"},
        {"/remote/", 200, "Télécommande"},
        {"/assets/app.js", 200, "zorvel"},
        {"/api/thumbnails/t1.jpg", 200, "jpeg"},
        {"/api/nothing-here", 404, "Introuvable"},
        {"/api/thumbnails/missing.jpg", 404, "Not Found"},
        {"/../secret.txt", 404, "Introuvable"},
        {"/%2e%2e/secret.txt", 404, "Introuvable"},
        {"/assets/%2E%2E/%2E%2E/secret.txt", 404, "Introuvable"},
        {"/api/thumbnails/..%2F..%2F..%2Fsecret.txt", 404, "Not Found"},
        {"/api/branding/%2e%2e/%2e%2e/%2e%2e/secret.txt", 404, "Not Found"},
    };
    for (const auto& c : cases) {
        auto r = client.get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_NE(r.body.find(c.body_part), std::string::npos) << c.target << ": " << r.body;
        // Checked for every case, so a file from beyond the served directories fails the test even
        // if the status happens to match.
        EXPECT_EQ(r.body.find("outside"), std::string::npos) << c.target;
    }
    // The method is refused with 405 both on a path that has no route and on one that answers GET.
    EXPECT_EQ(client.request("POST", "/api/nothing-here").status, 405);
    EXPECT_EQ(client.request("POST", "/api/health").status, 405);
}

// The same path answers Introuvable when a front end is present. Without one, the answer is JSON
// with a detail member.
TEST(Service, WithoutFrontEndUnknownPathsAnswerJson) {
    TestService service({.frontend = false});
    auto r = service.client().get("/api/nothing-here");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.json()["detail"], "Not Found");
}

TEST(Service, WrongTypedEnvironmentValueRefusesToStart) {
    // The port is given in words instead of digits, and the error must come out of the
    // constructor, before there is a service to ask.
    EXPECT_THROW(TestService({.env = {{"ZORVEL_PORT", "huit mille"}}}), config::Error);
}

// Gives each test a fresh service with one small file for each kind of media and the rows that
// point to them. Most bodies are a short word of their own, so a test can tell from the answer
// which file was sent.
class StreamRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        const auto data = service_.root() / "data";
        test::write_file(data / "videos/v.mp4", numbered(1000));
        // The extension is in capitals on purpose: the stream must still be announced as
        // video/webm.
        test::write_file(data / "backgrounds/b.WEBM", "webm");
        test::write_file(data / "audio/t.mp3", "mp3");
        test::write_file(data / "radio/r.flac", "flac");
        test::write_file(data / "radio_covers/c.jpg", "cover");
        test::write_file(data / "radio_announcements/a.ogg", "ogg");
        // The rows are written straight into the running service's database, without going through
        // an import, so the ids are known in advance.
        db::Session s(service_.app().engine());
        const auto now = db::utc_now_text();
        s.execute("INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, ?, 'V', ?, 'upload')",
                  {(data / "videos/v.mp4").string(), now});
        // No file is written for video 2. Its row exists but its stream must answer that the file
        // is missing on the disk, which is another 404 than the one for an unknown id.
        s.execute("INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (2, ?, 'Gone', ?, 'upload')",
                  {(data / "videos/deleted-by-hand.mp4").string(), now});
        s.execute("INSERT INTO backgrounds (id, file_path, title, imported_at) VALUES (1, ?, 'B', ?)",
                  {(data / "backgrounds/b.WEBM").string(), now});
        // The course goes in before the track, which refers to it by id 1.
        s.execute("INSERT INTO audio_courses (id, title, imported_at) VALUES (1, 'C', ?)", {now});
        s.execute("INSERT INTO audio_tracks (id, audio_course_id, title, file_path, position) VALUES (1, 1, 'T', ?, 0)",
                  {(data / "audio/t.mp3").string()});
        s.execute("INSERT INTO radio_tracks (id, file_path, title, cover_path, cover_source, source, imported_at) "
                  "VALUES (1, ?, 'R', ?, 'id3', 'upload', ?)",
                  {(data / "radio/r.flac").string(), (data / "radio_covers/c.jpg").string(), now});
        // Track 2 has no cover_path, so a request for its cover finds the row but no picture. Its
        // audio file is not written either, and no test asks for it.
        s.execute("INSERT INTO radio_tracks (id, file_path, title, cover_source, source, imported_at) "
                  "VALUES (2, ?, 'No cover', 'none', 'upload', ?)",
                  {(data / "radio/r2.flac").string(), now});
        s.execute("INSERT INTO radio_announcements (id, file_path, description, enabled, imported_at) "
                  "VALUES (1, ?, 'A', 1, ?)",
                  {(data / "radio_announcements/a.ogg").string(), now});
        // Until the commit the rows are visible to this session alone, and the requests would find
        // nothing.
        s.commit();
    }

    // Makes a text whose letter depends on its offset, repeating every 26 bytes: offset 100 holds
    // w (100 - 78 = 22) and offset 999 holds l (999 - 988 = 11). A range cut at the wrong place
    // therefore shows in the body, unless it is off by a multiple of 26.
    static std::string numbered(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
        return s;
    }

    TestService service_;
};

TEST_F(StreamRoutes, ServeRecordsByIdWithTheirContentTypes) {
    auto client = service_.client();
    struct Case {
        const char* target;
        int status;
        const char* content_type;
        const char* body;
    };
    const Case cases[] = {
        {"/api/backgrounds/1/stream", 200, "video/webm", "webm"},
        {"/api/audio/tracks/1/stream", 200, "audio/mpeg", "mp3"},
        {"/api/radio/tracks/1/stream", 200, "audio/flac", "flac"},
        {"/api/radio/tracks/1/cover", 200, "image/jpeg", "cover"},
        {"/api/radio/announcements/1/stream", 200, "audio/ogg", "ogg"},
        {"/api/videos/99/stream", 404, "application/json", R"({"detail":"Vidéo non trouvée"})"},
        {"/api/backgrounds/99/stream", 404, "application/json", R"({"detail":"Fond animé non trouvé"})"},
        {"/api/audio/tracks/99/stream", 404, "application/json", R"({"detail":"Piste audio non trouvée"})"},
        {"/api/radio/tracks/99/stream", 404, "application/json", R"({"detail":"Morceau non trouvé"})"},
        {"/api/radio/tracks/2/cover", 404, "application/json", R"({"detail":"Pochette non trouvée"})"},
        {"/api/radio/announcements/99/stream", 404, "application/json", R"({"detail":"Rappel non trouvé"})"},
        {"/api/videos/2/stream", 404, "application/json", R"({"detail":"Fichier manquant sur le disque"})"},
    };
    for (const auto& c : cases) {
        auto r = client.get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.header("content-type"), c.content_type) << c.target;
        EXPECT_EQ(r.body, c.body) << c.target;
    }
    // An id that is not a number is refused with 422, unlike a well-formed id that has no row,
    // which gets 404.
    EXPECT_EQ(client.get("/api/videos/abc/stream").status, 422);
    EXPECT_EQ(client.get("/api/radio/tracks/x/cover").status, 422);
}

TEST_F(StreamRoutes, VideoRangesOverHttp) {
    auto client = service_.client();
    const auto all = numbered(1000);
    struct Case {
        const char* range;
        int status;
        const char* content_range;
        // Where the expected body lies in the 1000 letters of the file.
        std::size_t start, length;
    };
    // Ranges that do not fit are brought back into the file, not refused. bytes=-300 means the
    // last 300 bytes, from 1000 - 300 = 700. bytes=5000- starts past the end and gives the last
    // byte, 999. bytes=300-100 ends before it starts and gives the single byte 300. Without a
    // Range header the status is 200, yet Content-Range is still sent.
    const Case cases[] = {
        {nullptr, 200, "bytes 0-999/1000", 0, 1000},
        {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
        {"bytes=-300", 206, "bytes 700-999/1000", 700, 300},
        {"bytes=5000-", 206, "bytes 999-999/1000", 999, 1},
        {"bytes=300-100", 206, "bytes 300-300/1000", 300, 1},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> headers;
        // The first case must send no Range header at all, which is not the same as an empty one.
        if (c.range) headers["Range"] = c.range;
        auto r = client.get("/api/videos/1/stream", headers);
        EXPECT_EQ(r.status, c.status) << (c.range ? c.range : "none");
        EXPECT_EQ(r.header("content-range"), c.content_range);
        EXPECT_EQ(r.header("accept-ranges"), "bytes");
        EXPECT_EQ(r.header("content-length"), std::to_string(c.length));
        EXPECT_EQ(r.header("content-type"), "video/mp4");
        EXPECT_EQ(r.body, all.substr(c.start, c.length));
    }
    // A start that is not a number and a list of two ranges are refused with 400, whereas the
    // out-of-bounds ranges above are still served.
    for (const char* bad : {"bytes=abc-", "bytes=0-1,5-6"}) {
        auto r = client.get("/api/videos/1/stream", {{"Range", bad}});
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.json()["detail"], "Header de Range invalide");
    }
}
