// The assembled service against clients that mean harm or misbehave: deeply nested JSON, foreign
// web pages and host names, oversized form fields and time stamps, floods of bad commands and
// control characters in file names.
#include "fixtures/test_media.hpp"
#include "media/library_service.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace zorvel;
using test::HttpClient;
using test::TestService;
using test::WsClient;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Builds the text by repetition, so making the depth costs no recursion here: nested(2) gives
// [[1]]. Brackets are balanced around `inner`, which keeps the result well-formed JSON as long as
// `inner` is, so a refusal can't be put down to a missing bracket.
std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Counts matching lines, not occurrences: a line holding the text twice adds 1. A file that can't
// be opened yields no lines and so gives 0, which an upper bound on the count accepts.
std::size_t lines_containing(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
}

// Reads frames until a state change that is not the connection's initial sync.
std::optional<ordered_json> next_change(WsClient& ws) {
    // The bound of 50 frames keeps a stream of other events from holding the test forever. A state
    // change without a "cause" counts as a change, since the lookup then gives null, which differs
    // from "sync".
    for (int i = 0; i < 50; ++i) {
        auto m = ws.receive_json();
        if (!m) return std::nullopt;
        if ((*m)["event"] == "state_change" && (*m)["cause"] != "sync") return m;
    }
    return std::nullopt;
}

}  // namespace

TEST(HostileClients, DeeplyNestedJsonIsRefusedWithoutHarm) {
    TestService service;
    auto client = service.client();
    struct Case {
        const char* name;
        std::string body;
        std::string content_type;
    };
    // The arrays are well-formed, so a syntax error can't explain their 422. The brace case is
    // already malformed at its second character, where a key should stand, and must get the same
    // answer.
    const Case cases[] = {
        {"60,000 nested arrays", nested(60000), "application/json"},
        {"the same sent cross-site as plain text", nested(60000), "text/plain"},
        {"nesting inside a member", R"({"name": )" + nested(50000) + "}", "application/json"},
        {"objects", std::string(30000, '{') + std::string(30000, '}'), "application/json"},
    };
    for (const auto& c : cases) {
        auto r = client.request("POST", "/api/playlists", {{"Content-Type", c.content_type}}, c.body);
        EXPECT_EQ(r.status, 422) << c.name;
        EXPECT_TRUE(r.json().contains("detail")) << c.name;
    }
    EXPECT_EQ(client.get("/api/health").status, 200);
    // This count has to come before the valid request below, which adds a playlist of its own.
    EXPECT_EQ(client.get("/api/playlists").json().size(), 0u) << "nothing was created";
    // Nesting that any real body has still passes.
    auto ok = client.request("POST", "/api/playlists", {{"Content-Type", "application/json"}},
                             R"({"name": "Cardio", "items": [[{"video_id": 1}]]})");
    // That body is four levels deep: object, array, array, object. It guards against a depth limit
    // set so low that ordinary bodies fail.
    EXPECT_EQ(ok.status, 200) << ok.body;
}

TEST(HostileClients, DeeplyNestedWebSocketMessageClosesOnlyItsConnection) {
    TestService service;
    WsClient other(service.port(), "/ws/playback");
    // Waiting for a first frame makes sure this connection is open before the hostile messages go
    // out; otherwise its survival would show nothing.
    ASSERT_TRUE(other.receive_json());  // boot_id
    // One message hides the nesting in a parameter, the other puts it where the command name
    // belongs. Each gets a connection of its own, because the service is expected to close the one
    // it arrives on.
    for (const auto& message : {R"({"command": "play", "params": {"client_ts": )" + nested(60000) + "}}",
                                R"({"command": )" + nested(60000) + "}"}) {
        WsClient hostile(service.port(), "/ws/playback");
        ASSERT_TRUE(hostile.receive_json());
        hostile.send(message);
        std::optional<std::string> frame;
        do frame = hostile.receive(); while (frame);  // the initial sync, then the end
    }
    other.send_json({{"command", "identify"}, {"params", {{"role", "kiosk"}, {"channel", "cable"}}}});
    bool answered = false;
    // Other frames may come ahead of the reply, so up to ten are read until the role event
    // appears.
    for (int i = 0; i < 10 && !answered; ++i) {
        auto m = other.receive_json();
        ASSERT_TRUE(m) << "the other connection was closed too";
        answered = (*m)["event"] == "kiosk_role";
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(service.client().get("/api/health").status, 200);
}

TEST(HostileClients, OnlyTheServiceOwnNamesAndPagesReachIt) {
    // The space after the comma and the upper-case ZORVEL.LAN case below go together: entries must
    // be trimmed and compared without regard to case. Hosts are listed bare, origins with their
    // scheme.
    TestService service({.env = {{"ZORVEL_ALLOWED_HOSTS", "studio.example, zorvel.lan"},
                                 {"ZORVEL_ALLOWED_ORIGINS", "https://planning.example"}}});
    auto client = service.client();
    struct HostCase {
        std::string host;
        int status;
    };
    // Names given with port 8000 must pass whatever port the service listens on, so only the host
    // part decides. The last case starts with a permitted address and would slip through a prefix
    // comparison.
    const HostCase hosts[] = {
        {"127.0.0.1:" + std::to_string(service.port()), 200},
        {"localhost:8000", 200},
        {"[::1]:8000", 200},
        {"192.168.1.20:8000", 200},  // a phone reaching the studio by address
        {"192.168.1.20", 200},
        {"studio.example:8000", 200},  // listed in the configuration
        {"ZORVEL.LAN", 200},
        {"evil.example", 403},  // a name of someone else's resolving to us: DNS rebinding
        {"evil.example:8000", 403},
        {"127.0.0.1.evil.example", 403},
    };
    for (const auto& c : hosts) {
        HttpClient fresh(service.port());
        auto r = fresh.get("/api/health", {{"Host", c.host}});
        EXPECT_EQ(r.status, c.status) << c.host;
        if (c.status == 403) EXPECT_TRUE(r.json().contains("detail")) << c.host;
    }

    const std::string own_page = "http://127.0.0.1:" + std::to_string(service.port());
    struct OriginCase {
        std::string origin;
        bool allowed;
    };
    const OriginCase origins[] = {
        {own_page, true},
        {"http://localhost:8000", true},
        {"http://studio.example:8000", true},
        {"https://planning.example", true},  // listed in the configuration
        {"https://evil.example", false},
        {"null", false},  // sandboxed frames and local files
        {"https://planning.example.evil.example", false},
    };
    for (const auto& c : origins) {
        HttpClient fresh(service.port());
        // A browser sends a text/plain POST across sites without a preflight, so the service has
        // to judge the Origin on the request itself.
        auto created = fresh.request("POST", "/api/playlists", {{"Origin", c.origin}, {"Content-Type", "text/plain"}},
                                     ordered_json{{"name", c.origin}}.dump());
        EXPECT_EQ(created.status, c.allowed ? 200 : 403) << c.origin;
        EXPECT_EQ(created.header("access-control-allow-origin"), c.allowed ? c.origin : "") << c.origin;
        HttpClient reader(service.port());
        auto read = reader.get("/api/playlists", {{"Origin", c.origin}});
        // A foreign read is still answered with 200. What protects the data is the absent
        // allow-origin header, without which a browser withholds the answer from the page.
        EXPECT_EQ(read.status, 200) << c.origin;
        EXPECT_EQ(read.header("access-control-allow-origin"), c.allowed ? c.origin : "") << c.origin;
    }
    // Four origins in the table are marked allowed, and each creates one playlist. Adding an
    // allowed case means raising this number.
    EXPECT_EQ(client.get("/api/playlists").json().size(), 4u) << "only the allowed pages created playlists";
}

TEST(HostileClients, WebSocketUpgradesFromForeignPagesAreRefused) {
    TestService service;
    auto upgrade = [&](const std::string& origin) {
        HttpClient raw(service.port());
        const auto answer = raw.raw("GET /ws/playback HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\nOrigin: " + origin + "\r\n\r\n", true);
        // Keeps the status line only; an answer without a line break would be returned whole.
        return answer.substr(0, answer.find("\r\n"));
    };
    EXPECT_EQ(upgrade("http://evil.example"), "HTTP/1.1 403 Forbidden");
    // The same handshake succeeds with the service's own origin, so the 403 above comes from the
    // origin and not from a malformed request.
    EXPECT_EQ(upgrade("http://127.0.0.1:" + std::to_string(service.port())), "HTTP/1.1 101 Switching Protocols");
}

TEST(HostileClients, OversizedFormFieldsAndTimeStampsAreRefused) {
    TestService service;
    auto client = service.client();
    // Three text fields of 600 KB: each under the old bound of one field, together far past it.
    const std::string boundary = "B0UND";
    std::string body;
    for (int i = 0; i < 3; ++i)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title" + std::to_string(i) +
                "\"\r\n\r\n" + std::string(600000, 't') + "\r\n";
    body += "--" + boundary + "--\r\n";
    auto r = client.request("POST", "/api/videos/upload", {{"Content-Type", "multipart/form-data; boundary=B0UND"}},
                            body);
    EXPECT_EQ(r.status, 400);
    // The upload also has no file part, so the status alone would not tell why it was refused; the
    // wording ties it to the field sizes.
    EXPECT_NE(r.json()["detail"].get<std::string>().find("trop longs"), std::string::npos) << r.body;

    // A client_ts echoed to every screen: half a megabyte of it is refused, a time stamp goes through.
    WsClient ws(service.port(), "/ws/playback");
    ws.send_json({{"command", "volume"}, {"params", {{"volume", 50}, {"client_ts", std::string(500000, 'x')}}}});
    ws.send_json({{"command", "volume"}, {"params", {{"volume", 40}, {"client_ts", 1765790000123}}}});
    // Had the oversized command been accepted, its change would come first and carry volume 50.
    // Finding 40 here therefore also proves that the first command was dropped.
    auto change = next_change(ws);
    ASSERT_TRUE(change);
    EXPECT_EQ((*change)["client_ts"], 1765790000123);
    EXPECT_EQ((*change)["data"]["volume"], 40);
}

TEST(HostileClients, FloodOfUnknownCommandsWritesAFewLines) {
    TestService service;
    WsClient ws(service.port(), "/ws/playback");
    for (int i = 0; i < 3000; ++i) ws.send_json({{"command", "no_such_command"}});
    // Commands of one connection run in order: the answer to this one comes after all the others.
    ws.send_json({{"command", "identify"}, {"params", {{"role", "kiosk"}, {"channel", "network"}}}});
    bool answered = false;
    for (int i = 0; i < 20 && !answered; ++i) {
        // The long wait leaves time for the 3000 commands queued ahead of this answer.
        auto m = ws.receive_json(std::chrono::seconds(60));
        ASSERT_TRUE(m);
        answered = (*m)["event"] == "kiosk_role";
    }
    const auto log = service.root() / "data/logs/technical.log";
    // The log is read only after the answer, when the whole flood has been handled, so the count
    // can't be low merely because commands are still waiting.
    EXPECT_LE(lines_containing(log, "Commande WebSocket inconnue"), 5u);
}

TEST(HostileClients, ControlCharactersNeverReachAnUploadTitle) {
    TestService service;
    auto client = service.client();
    struct Case {
        const char* name;
        std::string disposition;
        test::MediaClip clip;  // a different file each, so that neither is taken for the other
    };
    // Both names must come out as "Clip du lundi": control characters are removed without leaving
    // a space, and the extension is dropped. %C2%85 is the UTF-8 form of U+0085, so filtering
    // single bytes below 0x20 would miss it. In the first literal, a hex digit right after a \x
    // escape would be absorbed into it.
    const Case cases[] = {
        {"raw control characters", "filename=\"Cl\x01ip\x1b\x7f du lundi\t.mp4\"",
         test::MediaClip::h264_aac_mp4_faststart},
        {"encoded NUL, line break and C1 code", "filename*=UTF-8''Cl%00ip%0A%C2%85 du lundi.mp4",
         test::MediaClip::h264_aac_mp4_moov_at_end},
    };
    for (const auto& c : cases) {
        const auto clip = test::read_file(test::media_clip(c.clip));
        // The body is put together by hand so that the disposition reaches the service exactly as
        // written in the table.
        const std::string body = "--B0UND\r\nContent-Disposition: form-data; name=\"file\"; " + c.disposition +
                                 "\r\nContent-Type: video/mp4\r\n\r\n" + clip + "\r\n--B0UND--\r\n";
        auto r = client.request("POST", "/api/videos/upload",
                                {{"Content-Type", "multipart/form-data; boundary=B0UND"}}, body);
        ASSERT_EQ(r.status, 202) << c.name << ": " << r.body;
        // The 202 only means the upload was accepted; the video's id is known once the job has
        // finished.
        const auto job = test::await_job(client, r.json()["job_id"].get<std::string>());
        ASSERT_EQ(job["stage"], "done") << c.name << ": " << job.dump();
        const auto video = client.get("/api/videos/" + std::to_string(job["result_id"].get<std::int64_t>())).json();
        const auto title = video["title"].get<std::string>();
        EXPECT_EQ(title, "Clip du lundi") << c.name;
    }
}
