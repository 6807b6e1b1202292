// Access control on the real service: off by default, then on, with every route's audience walked,
// a coach's phone, screens, re-authentication, guessing held back, and nothing secret kept.
#include "access/access_policy.hpp"
#include "app/password_reset.hpp"
#include "platform/scheduler/clock.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace zorvel::access {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using test::HttpClient;
using test::HttpResult;
using test::TestService;
using test::WsClient;

// Shared by the enabling and login calls. One test also searches the stored files for this exact
// text, so it must be something that would not turn up there by chance.
const std::string PASSWORD = "correct horse battery";
const std::map<std::string, std::string> JSON = {{"content-type", "application/json"}};

// Binary mode keeps the bytes of a database file unchanged on platforms that translate line
// endings.
std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// "zorvel_session=..." from the answer's Set-Cookie.
std::string cookie_of(const HttpResult& result) {
    const auto set = result.header("set-cookie");
    // "zorvel_session=abc; HttpOnly; Path=/" gives "zorvel_session=abc", the form that with_cookie
    // sends back. Without a semicolon find returns npos and the whole text is kept.
    return set.substr(0, set.find(';'));
}

// An empty cookie adds no header at all, so the request is that of a caller without a session and
// not of one with a blank cookie.
std::map<std::string, std::string> with_cookie(const std::string& cookie, bool json = false) {
    std::map<std::string, std::string> headers;
    if (!cookie.empty()) headers["cookie"] = cookie;
    if (json) headers["content-type"] = "application/json";
    return headers;
}

/// The service as a device on the studio's network sees it: requests come from this machine, but
/// the machine itself is not trusted, so a caller is only what its cookie says.
class AccessApi : public ::testing::Test {
protected:
    // Stands at nine in the morning UTC until a test moves it. The service holds the same clock,
    // so advancing it ages sessions, pairing codes and login delays without waiting, and expiry
    // times can be compared as exact text.
    std::shared_ptr<scheduler::ManualClock> clock =
        std::make_shared<scheduler::ManualClock>(std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + 9h);
    std::unique_ptr<TestService> service;

    // Each test calls this before anything else, because `service` is null until then. With
    // trust_machine left false, a request without a cookie has no role once access control is on;
    // with true it counts as a screen.
    void start(bool trust_machine = false) {
        test::TestServiceOptions options;
        options.configure = [this, trust_machine](app::ApplicationOptions& o) {
            o.access_clock = clock;
            o.fast_password_hashes = true;
            o.trust_machine = trust_machine;
        };
        service = std::make_unique<TestService>(std::move(options));
    }

    // Sends one request with a client obtained for that call, so the cookie argument is what tells
    // callers apart. A null body sends an empty text without a content type; any other value is
    // sent as JSON.
    HttpResult call(const std::string& method, const std::string& target, const std::string& cookie = {},
                    const ordered_json& body = nullptr) {
        HttpClient client = service->client();
        return client.request(method, target, with_cookie(cookie, !body.is_null()), body.is_null() ? "" : body.dump());
    }

    std::string enable() {
        const auto answer = call("POST", "/api/access/enable", {}, {{"password", PASSWORD}});
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // that returns void.
        EXPECT_EQ(answer.status, 200) << answer.body;
        return cookie_of(answer);
    }

    /// A paired device's cookie.
    std::string pair(const std::string& manager, const std::string& role) {
        // Pairing takes two steps: the manager asks for a code bound to a role, then the device
        // trades it without any cookie and receives its own. The device sends an empty name, and
        // the device list later shows "Appareil", the name given with the code.
        const auto code = call("POST", "/api/access/pairing-codes", manager, {{"role", role}, {"name", "Appareil"}});
        EXPECT_EQ(code.status, 200) << code.body;
        const auto paired = call("POST", "/api/access/pair", {}, {{"code", code.json()["code"]}, {"name", ""}});
        EXPECT_EQ(paired.status, 200) << paired.body;
        return cookie_of(paired);
    }

    // The route is open to anyone, so this works with no cookie and with one whose session has
    // ended; the role is then null while access control is on.
    ordered_json access_of(const std::string& cookie) { return call("GET", "/api/access", cookie).json(); }
};

// While access control is off, a caller without a cookie is the manager, over HTTP and over the
// socket alike.
TEST_F(AccessApi, OffByDefaultEverythingWorksAsBefore) {
    start();
    EXPECT_EQ(access_of({}), (ordered_json{{"enabled", false}, {"role", "manager"}}));
    // 404 comes from the route itself, which finds no video 1: the request got past the access
    // check. A refusal would be 401 or 403.
    EXPECT_EQ(call("DELETE", "/api/videos/1").status, 404);
    EXPECT_EQ(call("GET", "/api/logs/activity").status, 200);
    // No password has been set yet, so there is nothing to log in to: a conflict, not a wrong
    // password.
    EXPECT_EQ(call("POST", "/api/access/login", {}, {{"password", PASSWORD}}).status, 409);
    WsClient ws(service->port(), "/ws/playback");
    ws.send_json({{"command", "volume"}, {"params", {{"channel", "cable"}, {"volume", 40}}}});
    // Other messages may arrive before the answer, so the loop reads on until a state change that
    // is not a "sync" one. A rejection, or no message at all, fails the test.
    for (;;) {
        const auto message = ws.receive_json();
        ASSERT_TRUE(message);
        ASSERT_NE((*message)["event"], "command_rejected");
        if ((*message)["event"] == "state_change" && (*message)["cause"] != "sync") break;
    }
}

// Who may call each route: n anyone, s screens and up, c coaches and the manager, m the manager,
// M the manager who typed the password a moment ago, x the person at the machine. A new route of
// the service fails this test until its line is added here.
const std::vector<std::pair<std::string, char>> EXPECTED = {
    {"POST /api/videos/upload", 'm'},
    {"GET /api/videos", 's'},
    {"GET /api/videos/programs", 's'},
    {"GET /api/videos/{video_id:int}", 's'},
    {"PUT /api/videos/{video_id:int}", 'm'},
    {"DELETE /api/videos/{video_id:int}", 'm'},
    {"POST /api/videos/{video_id:int}/normalize", 'm'},
    {"GET /api/playback/state", 's'},
    {"GET /api/playback/interrupted", 'c'},
    {"POST /api/playback/interrupted/resume", 'c'},
    {"DELETE /api/playback/interrupted", 'c'},
    {"GET /api/playlists", 's'},
    {"GET /api/playlists/{playlist_id:int}", 's'},
    {"POST /api/playlists", 'c'},
    {"PUT /api/playlists/{playlist_id:int}", 'c'},
    {"DELETE /api/playlists/{playlist_id:int}", 'm'},
    {"POST /api/playlists/{playlist_id:int}/duplicate", 'c'},
    {"GET /api/schedule", 'c'},
    {"GET /api/schedule/occurrences", 's'},
    {"GET /api/schedule/next", 's'},
    {"GET /api/schedule/{schedule_id:int}", 'c'},
    {"POST /api/schedule", 'm'},
    {"PUT /api/schedule/{schedule_id:int}", 'm'},
    {"DELETE /api/schedule/{schedule_id:int}", 'm'},
    {"POST /api/schedule/{schedule_id:int}/overrides", 'm'},
    {"DELETE /api/schedule/{schedule_id:int}/overrides/{override_id:int}", 'm'},
    {"POST /api/backgrounds/upload", 'm'},
    {"GET /api/backgrounds", 's'},
    {"GET /api/backgrounds/{background_id:int}", 's'},
    {"PUT /api/backgrounds/{background_id:int}", 'm'},
    {"DELETE /api/backgrounds/{background_id:int}", 'm'},
    {"GET /api/audio", 's'},
    {"GET /api/audio/tracks", 's'},
    {"GET /api/audio/{course_id:int}", 's'},
    {"POST /api/audio/upload", 'm'},
    {"POST /api/audio/upload-zip", 'm'},
    {"PUT /api/audio/{course_id:int}", 'm'},
    {"PUT /api/audio/{course_id:int}/tracks/reorder", 'm'},
    {"DELETE /api/audio/{course_id:int}", 'm'},
    {"GET /api/audio-playlists", 's'},
    {"GET /api/audio-playlists/{playlist_id:int}", 's'},
    {"POST /api/audio-playlists", 'c'},
    {"PUT /api/audio-playlists/{playlist_id:int}", 'c'},
    {"DELETE /api/audio-playlists/{playlist_id:int}", 'm'},
    {"POST /api/audio-playlists/{playlist_id:int}/duplicate", 'c'},
    {"GET /api/radio/state", 's'},
    {"GET /api/radio/tracks", 's'},
    {"GET /api/radio/tracks/{track_id:int}", 's'},
    {"POST /api/radio/tracks/upload", 'm'},
    {"POST /api/radio/tracks/upload-zip", 'm'},
    {"PUT /api/radio/tracks/{track_id:int}", 'm'},
    {"POST /api/radio/tracks/{track_id:int}/cover", 'm'},
    {"DELETE /api/radio/tracks/{track_id:int}", 'm'},
    {"GET /api/radio/artists", 's'},
    {"GET /api/radio/albums", 's'},
    {"GET /api/radio/tags", 's'},
    {"POST /api/radio/tags", 'm'},
    {"PUT /api/radio/tags/{tag_id:int}", 'm'},
    {"DELETE /api/radio/tags/{tag_id:int}", 'm'},
    {"GET /api/radio/playlists", 's'},
    {"GET /api/radio/playlists/{playlist_id:int}", 's'},
    {"POST /api/radio/playlists", 'c'},
    {"PUT /api/radio/playlists/{playlist_id:int}", 'c'},
    {"POST /api/radio/playlists/{playlist_id:int}/tracks", 'c'},
    {"PUT /api/radio/playlists/{playlist_id:int}/default", 'm'},
    {"DELETE /api/radio/playlists/{playlist_id:int}/default", 'm'},
    {"DELETE /api/radio/playlists/{playlist_id:int}", 'm'},
    {"GET /api/radio/announcements", 's'},
    {"POST /api/radio/announcements/upload", 'm'},
    {"POST /api/radio/announcements/upload-batch", 'm'},
    {"POST /api/radio/announcements/play-now", 'c'},
    {"PUT /api/radio/announcements/{announcement_id:int}", 'm'},
    {"DELETE /api/radio/announcements/{announcement_id:int}", 'm'},
    {"GET /api/radio/announcement-rules", 'c'},
    {"POST /api/radio/announcement-rules", 'm'},
    {"PUT /api/radio/announcement-rules/{rule_id:int}", 'm'},
    {"DELETE /api/radio/announcement-rules/{rule_id:int}", 'm'},
    {"GET /api/settings", 's'},
    {"PUT /api/settings", 'm'},
    {"GET /api/settings/storage", 'm'},
    {"GET /api/settings/system", 'm'},
    {"POST /api/settings/logo", 'm'},
    {"DELETE /api/settings/logo", 'm'},
    {"GET /api/settings/display-output", 's'},
    {"PUT /api/settings/display-output", 'm'},
    {"GET /api/settings/backup/export", 'm'},
    {"POST /api/settings/backup/restore", 'M'},
    {"POST /api/settings/system/reset", 'M'},
    {"POST /api/settings/system/reset-data", 'M'},
    {"POST /api/settings/system/uninstall", 'M'},
    {"GET /api/logs/activity", 'm'},
    {"GET /api/logs/activity/event-types", 'm'},
    {"GET /api/logs/technical", 'm'},
    {"GET /api/logs/technical/download", 'm'},
    {"DELETE /api/logs/activity", 'm'},
    {"DELETE /api/logs/technical", 'm'},
    {"GET /api/import-jobs", 'm'},
    {"GET /api/updates/check", 'm'},
    {"POST /api/updates/apply", 'M'},
    {"GET /api/access", 'n'},
    {"POST /api/access/enable", 'n'},
    {"POST /api/access/disable", 'm'},
    {"POST /api/access/login", 'n'},
    {"POST /api/access/logout", 'n'},
    {"POST /api/access/confirm", 'm'},
    {"PUT /api/access/password", 'm'},
    {"POST /api/access/pairing-codes", 'm'},
    {"POST /api/access/pair", 'n'},
    {"GET /api/access/devices", 'm'},
    {"DELETE /api/access/devices/{device_id:int}", 'm'},
    {"POST /api/access/unlock", 'x'},
    {"GET /api/health", 'n'},
    {"GET /api/time", 'n'},
    {"GET /api/videos/{video_id:int}/stream", 's'},
    {"GET /api/backgrounds/{background_id:int}/stream", 's'},
    {"GET /api/audio/tracks/{track_id:int}/stream", 's'},
    {"GET /api/radio/tracks/{track_id:int}/stream", 's'},
    {"GET /api/radio/tracks/{track_id:int}/cover", 's'},
    {"GET /api/radio/announcements/{announcement_id:int}/stream", 's'},
};

// Turns a letter of EXPECTED into the service's own type. 'x' has no case and takes the default,
// as a mistyped letter would; the comparison with route_audience then shows the mistake, unless
// the route really is for the machine.
Audience audience_of(char letter) {
    switch (letter) {
        case 'n': return Audience::anyone;
        case 's': return Audience::screen;
        case 'c': return Audience::coach;
        case 'm': return Audience::manager;
        case 'M': return Audience::manager_confirmed;
        default: return Audience::machine;
    }
}

// Works in three steps: the two tables must name the same routes, each route must have the
// expected audience, and each caller below that audience must be refused by the running service.
TEST_F(AccessApi, EveryRouteStatesWhoMayCallItAndEveryoneElseIsRefusedBeforeItRuns) {
    start();
    // The service starts only when its table names every route, so the two tables agree on the
    // routes once they agree with each other.
    std::set<std::string> stated;
    // Sets make the order of the two tables irrelevant, so a difference means a route that one
    // side lacks.
    for (const auto& [route, letter] : EXPECTED) stated.insert(route);
    std::set<std::string> declared;
    for (const auto& entry : route_table()) declared.insert(std::string(entry.method) + " " + std::string(entry.pattern));
    EXPECT_EQ(stated, declared);

    const auto manager = enable();
    const auto coach = pair(manager, "coach");
    const auto screen = pair(manager, "screen");
    // Needed for more than the expected status. The loop below sends the manager's requests to the
    // 'M' routes because it counts on a refusal; with the password still fresh they would be let
    // through, and the reset and uninstall routes would be reached.
    clock->advance(6min);  // the manager's login no longer counts as typing the password
    // `cookie` is what the service receives and `caller` is what it should make of it, which lets
    // admits predict the outcome. `refusal` is 401 for a caller nobody knows and 403 for a known
    // one whose role is not enough.
    struct Who {
        const char* name;
        std::string cookie;
        Caller caller;
        int refusal;
    };
    const std::vector<Who> callers = {
        {"nobody", {}, {}, 401},
        {"screen", screen, {Role::screen}, 403},
        {"coach", coach, {Role::coach}, 403},
        {"manager", manager, {Role::manager}, 403},
    };
    for (const auto& [route, letter] : EXPECTED) {
        // The first space separates the two parts: "PUT /api/settings" gives the method "PUT" and
        // the pattern "/api/settings".
        const auto space = route.find(' ');
        const auto method = route.substr(0, space);
        const auto pattern = route.substr(space + 1);
        EXPECT_EQ(route_audience(method, pattern), audience_of(letter)) << route;
        // Every path parameter is an integer: 1 stands for it.
        std::string target = pattern;
        // Replaces one parameter per turn, braces included, and ends because "1" contains no
        // brace. "/api/schedule/{schedule_id:int}/overrides/{override_id:int}" becomes
        // "/api/schedule/1/overrides/{override_id:int}", then "/api/schedule/1/overrides/1".
        for (auto open = target.find('{'); open != std::string::npos; open = target.find('{'))
            target.replace(open, target.find('}', open) - open + 1, "1");
        for (const auto& who : callers) {
            // Only refusals are sent: the gate answers them before the body is read or the route
            // runs, so walking the restore, the reset and the uninstall changes nothing.
            if (admits(audience_of(letter), who.caller)) continue;
            const auto answer = call(method, target, who.cookie);
            // Routes for the person at the machine answer 403 even to a caller without a cookie,
            // where other routes say 401: logging in would not open them.
            EXPECT_EQ(answer.status, audience_of(letter) == Audience::machine ? 403 : who.refusal)
                << who.name << " " << route << " " << answer.body;
            EXPECT_TRUE(answer.json().contains("detail")) << route;
        }
    }
}

// Follows access control from off to on and back, with several sessions of the same manager. The
// order matters, since each step relies on the state and on the clock left by the one before.
TEST_F(AccessApi, TurningOnLoggingInAndOut) {
    start();
    EXPECT_EQ(call("POST", "/api/access/enable", {}, {{"password", "1234567890"}}).status, 400);
    // The same digits as a JSON number instead of a string: a message about the wrong type could
    // easily quote the value it received.
    EXPECT_EQ(call("POST", "/api/access/enable", {}, {{"password", 1234567890}}).body.find("1234567890"),
              std::string::npos)
        << "a refusal never repeats the password";
    EXPECT_FALSE(access_of({})["enabled"]) << "a refused password leaves access control off";

    const auto enabled = call("POST", "/api/access/enable", {}, {{"password", PASSWORD}});
    ASSERT_EQ(enabled.status, 200);
    const auto set = enabled.header("set-cookie");
    // HttpOnly keeps page scripts from reading the cookie, SameSite=Strict keeps browsers from
    // sending it with requests started by other sites, and Path=/ makes it go to the API and the
    // sockets alike.
    for (const auto* part : {"zorvel_session=", "HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_NE(set.find(part), std::string::npos) << set;
    const auto manager = cookie_of(enabled);
    EXPECT_EQ(access_of(manager), (ordered_json{{"enabled", true}, {"role", "manager"}}));
    EXPECT_EQ(access_of({}), (ordered_json{{"enabled", true}, {"role", nullptr}}));
    // Enabling twice is a conflict even for the manager with the right password, so this open
    // route cannot replace a password already set.
    EXPECT_EQ(call("POST", "/api/access/enable", manager, {{"password", PASSWORD}}).status, 409);

    const auto refused = call("GET", "/api/videos");
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.json()["detail"], "Connexion requise : connectez-vous à l'administration ou associez cet appareil.");
    EXPECT_EQ(call("GET", "/api/videos", manager).status, 200);
    EXPECT_EQ(call("GET", "/api/health").status, 200);
    EXPECT_EQ(call("GET", "/").status, 200) << "the pages themselves are public";

    EXPECT_EQ(call("POST", "/api/access/login", {}, {{"password", "wrong password!"}}).status, 401);
    const auto second = cookie_of(call("POST", "/api/access/login", {}, {{"password", PASSWORD}}));
    // Each login opens a session of its own, which is what lets the logout below end one and leave
    // the other.
    EXPECT_NE(second, manager);
    const auto out = call("POST", "/api/access/logout", second);
    EXPECT_EQ(out.status, 200);
    // Max-Age=0 makes the browser drop its cookie. The next request sends the old cookie anyway,
    // to show that the service has ended the session on its side too.
    EXPECT_NE(out.header("set-cookie").find("Max-Age=0"), std::string::npos);
    EXPECT_EQ(call("GET", "/api/videos", second).status, 401);
    EXPECT_EQ(call("GET", "/api/videos", manager).status, 200) << "another session goes on";

    // Twelve hours unused end a session.
    clock->advance(12h + 1s);
    // The clock has not moved since the manager logged in, so the last use is now 12 hours and 1
    // second old, just past the limit.
    EXPECT_EQ(call("GET", "/api/videos", manager).status, 401);

    const auto third = cookie_of(call("POST", "/api/access/login", {}, {{"password", PASSWORD}}));
    // A session opened a moment ago is not enough to turn access control off: the request must
    // carry the password as well, and a wrong one gives 401.
    EXPECT_EQ(call("POST", "/api/access/disable", third, {{"password", "wrong password!"}}).status, 401);
    EXPECT_EQ(call("POST", "/api/access/disable", third, {{"password", PASSWORD}}).status, 200);
    EXPECT_EQ(call("DELETE", "/api/videos/1").status, 404) << "off again: open as before";
}

// Compares what a coach may do over HTTP and over a socket, then removes the device and checks
// that both stop.
TEST_F(AccessApi, ACoachsPhoneRunsAClassButNeitherDeletesNorResetsUntilRevoked) {
    start();
    const auto manager = enable();
    const auto coach = pair(manager, "coach");
    EXPECT_EQ(access_of(coach)["role"], "coach");
    EXPECT_EQ(call("GET", "/api/videos", coach).status, 200);
    EXPECT_EQ(call("POST", "/api/playlists", coach, {{"name", "Lundi"}, {"video_ids", ordered_json::array()}}).status, 200);
    // The refusal comes before the route runs, so it does not depend on whether playlist 1 exists.
    // A coach may create and edit playlists but not delete them.
    EXPECT_EQ(call("DELETE", "/api/playlists/1", coach).status, 403);
    EXPECT_EQ(call("POST", "/api/settings/system/reset-data", coach, {{"confirm", "REINITIALISER"}}).status, 403);

    WsClient phone(service->port(), "/ws/playback", {{"cookie", coach}});
    // The socket opens without a cookie too; it is the commands sent through it that are refused.
    WsClient stranger(service->port(), "/ws/playback");
    const auto volume = ordered_json{{"command", "volume"}, {"params", {{"channel", "cable"}, {"volume", 40}}}};
    // Despite its name, returns the first answer of either kind: a rejection, or a state change
    // that is not a "sync" one. This way an accepted command ends the wait as well. It gives null
    // when no message comes.
    const auto next_rejection = [](WsClient& ws) -> ordered_json {
        for (;;) {
            const auto message = ws.receive_json();
            if (!message) return nullptr;
            if ((*message)["event"] == "command_rejected") return *message;
            if ((*message)["event"] == "state_change" && (*message)["cause"] != "sync") return *message;
        }
    };
    // The stranger sends first, so the phone's accepted command cannot yet have caused a state
    // change that the helper would return in place of the rejection.
    stranger.send_json(volume);
    EXPECT_EQ(next_rejection(stranger),
              (ordered_json{{"event", "command_rejected"}, {"command", "volume"}, {"reason", "not_authenticated"},
                            {"channel", "cable"}}));
    phone.send_json(volume);
    EXPECT_EQ(next_rejection(phone)["event"], "state_change");

    const auto devices = call("GET", "/api/access/devices", manager).json();
    // The manager logged in but was never paired, so that session is not in the list and the phone
    // is the single entry.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["role"], "coach");
    EXPECT_EQ(devices[0]["name"], "Appareil");
    // The list must not give out even the digest from which a device's cookie is recognised.
    EXPECT_FALSE(devices[0].contains("token_digest"));
    EXPECT_EQ(call("DELETE", "/api/access/devices/" + devices[0]["id"].dump(), coach).status, 403);
    EXPECT_EQ(call("DELETE", "/api/access/devices/" + devices[0]["id"].dump(), manager).status, 200);
    // 401 and not 403: once removed, the phone is an unknown caller, no longer a coach with too
    // few rights.
    EXPECT_EQ(call("GET", "/api/videos", coach).status, 401);
    // This socket was opened while the device was still paired, and its last command was accepted.
    // The role must therefore be checked again for a command, not just at the connection.
    phone.send_json(volume);
    EXPECT_EQ(next_rejection(phone)["reason"], "not_authenticated") << "the open socket stops at once";
}

TEST_F(AccessApi, PairingCodesServeOnceForTenMinutesAndScreensSendOnlyWhatScreensSend) {
    start();
    const auto manager = enable();
    // Pairing gives out coach and screen roles; a manager's session comes from the password, so
    // asking for that role is a bad request.
    EXPECT_EQ(call("POST", "/api/access/pairing-codes", manager, {{"role", "manager"}}).status, 400);
    const auto offer = call("POST", "/api/access/pairing-codes", manager, {{"role", "screen"}, {"name", "Écran réseau"}});
    ASSERT_EQ(offer.status, 200);
    // The clock stands at 09:00, so ten minutes make 09:10.
    EXPECT_EQ(offer.json()["expires_at"], "2026-12-18T09:10:00Z");
    const auto code = offer.json()["code"];
    // Moves to the exact minute of expiry: a code is already refused at 09:10:00, not just after
    // it.
    clock->advance(10min);
    EXPECT_EQ(call("POST", "/api/access/pair", {}, {{"code", code}}).status, 401) << "expired";

    const auto screen = pair(manager, "screen");
    WsClient display(service->port(), "/ws/playback", {{"cookie", screen}});
    display.send_json({{"command", "volume"}, {"params", {{"channel", "network"}, {"volume", 10}}}});
    for (;;) {
        const auto message = display.receive_json();
        ASSERT_TRUE(message);
        if ((*message)["event"] != "command_rejected") continue;
        // "not_allowed" and not "not_authenticated": the screen is known, but its role may not
        // change the volume.
        EXPECT_EQ((*message)["reason"], "not_allowed");
        EXPECT_EQ((*message)["channel"], "network");
        break;
    }
    // The same socket goes on after a rejection, and announcing itself as a kiosk is a command
    // that a screen may send. The "kiosk_role" event is the sign that it was accepted.
    display.send_json({{"command", "identify"}, {"params", {{"role", "kiosk"}, {"channel", "network"}, {"client_id", "k1"}}}});
    for (;;) {
        const auto message = display.receive_json();
        ASSERT_TRUE(message);
        ASSERT_NE((*message)["event"], "command_rejected");
        if ((*message)["event"] == "kiosk_role") break;
    }
}

// The one test that starts with trust_machine set. Requests from the machine then have the screen
// role without a cookie, and no more than that.
TEST_F(AccessApi, ScreensOnTheMachineItselfNeedNoPairing) {
    start(true);
    const auto manager = enable();
    EXPECT_EQ(access_of({})["role"], "screen");
    EXPECT_EQ(call("GET", "/api/playback/state?channel=cable").status, 200);
    // 403 where a caller from the network would get 401: the role is known, but deleting takes the
    // manager.
    EXPECT_EQ(call("DELETE", "/api/videos/1").status, 403);
    WsClient kiosk(service->port(), "/ws/playback");
    kiosk.send_json({{"command", "identify"}, {"params", {{"role", "kiosk"}, {"channel", "cable"}, {"client_id", "k"}}}});
    for (;;) {
        const auto message = kiosk.receive_json();
        ASSERT_TRUE(message);
        ASSERT_NE((*message)["event"], "command_rejected");
        if ((*message)["event"] == "kiosk_role") break;
    }
    // The same call is refused with 403 in the lock-out test, where the machine's own requests are
    // given no special standing.
    EXPECT_EQ(call("POST", "/api/access/unlock").status, 200) << "the person at the machine lifts lock-outs";
}

TEST_F(AccessApi, WhatCannotBeUndoneTakesThePasswordAgain) {
    start();
    const auto manager = enable();
    // Enabling counts as typing the password, so the clock has to pass the five-minute limit
    // before a refusal can be seen.
    clock->advance(6min);
    const auto refused = call("POST", "/api/settings/system/reset-data", manager, {{"confirm", "REINITIALISER"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json()["detail"],
              "Confirmez d'abord le mot de passe de l'administration : cette action ne peut pas être annulée.");
    // A wrong password is answered with 401 and confirms nothing; the right one renews the
    // confirmation for the same session, without a new cookie.
    EXPECT_EQ(call("POST", "/api/access/confirm", manager, {{"password", "wrong password!"}}).status, 401);
    EXPECT_EQ(call("POST", "/api/access/confirm", manager, {{"password", PASSWORD}}).status, 200);
    // Past the gate, the route's own checks answer: the phrase is still required.
    EXPECT_NE(call("POST", "/api/settings/system/reset-data", manager, {{"confirm", "non"}}).status, 403);
    // Exactly five minutes after the confirmation it no longer counts. The phrase is still the
    // wrong one, so the 403 can only be the access check's, and no data would be reset if the
    // request went through.
    clock->advance(5min);
    EXPECT_EQ(call("POST", "/api/settings/system/reset-data", manager, {{"confirm", "non"}}).status, 403);
}

// Failures are counted for the service and the clock is moved by hand, so each wait below is
// exact. The test goes from free tries to growing waits, then to the lock-out and the restart that
// lifts it.
TEST_F(AccessApi, GuessingIsHeldBackThenLockedOutUntilARestart) {
    start();
    enable();
    const ordered_json wrong{{"password", "not the password"}};
    // Three wrong passwords in a row are answered at once; the third starts the first wait.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call("POST", "/api/access/login", {}, wrong).status, 401);
    // Even the right password is held back during a wait, since otherwise the answer would tell a
    // guesser that it was right. This refused try does not lengthen the wait: one second is still
    // enough below.
    const auto held = call("POST", "/api/access/login", {}, {{"password", PASSWORD}});
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.header("retry-after"), "1");
    // Each failure doubles the wait, up to the lock-out at the tenth.
    for (int i = 3; i < 10; ++i) {
        // The wait is 1 second for i = 3, then 2, 4 and so on up to 64 for i = 9. These seven
        // failures follow the first three and make ten. Advancing by exactly the wait is enough
        // for the password to be looked at again, hence 401 and not 429.
        clock->advance(std::chrono::seconds(1 << (i - 3)));
        EXPECT_EQ(call("POST", "/api/access/login", {}, wrong).status, 401) << i;
    }
    // An hour is far more than the longest wait, so a 429 here shows a lock-out that time does not
    // lift.
    clock->advance(1h);
    const auto locked = call("POST", "/api/access/login", {}, {{"password", PASSWORD}});
    EXPECT_EQ(locked.status, 429);
    EXPECT_NE(locked.json()["detail"].get<std::string>().find("verrouillé"), std::string::npos);
    EXPECT_EQ(call("POST", "/api/access/unlock").status, 403) << "not from the network";

    service->restart();
    const auto manager = cookie_of(call("POST", "/api/access/login", {}, {{"password", PASSWORD}}));
    ASSERT_FALSE(manager.empty()) << "a restart lifts the lock-out";
    // The failures were recorded before the restart and are read after it, so the activity log
    // must be on disk. Its entries also have to say where the tries came from.
    const auto failures = call("GET", "/api/logs/activity?event_type=access_login_failed", manager).json();
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(failures.dump().find("127.0.0.1"), std::string::npos) << failures.dump();
    // A mistyped password is often close to the real one, so the refused text must stay out of the
    // log as well.
    EXPECT_EQ(read_all(service->root() / "data/logs/technical.log").find("not the password"), std::string::npos);
}

TEST_F(AccessApi, SessionsAndDevicesSurviveARestartAndNoSecretIsKeptInTheClear) {
    start();
    const auto manager = enable();
    const auto coach = pair(manager, "coach");
    // Both cookies must still work in the new run, so what recognises them has to come from disk;
    // the searches below check in what form it is kept there.
    service->restart();
    EXPECT_EQ(access_of(manager)["role"], "manager");
    EXPECT_EQ(access_of(coach)["role"], "coach");

    // Drops the "zorvel_session=" part. The value alone is what opens a session, and a file could
    // hold it without the cookie's name.
    const auto token = [](const std::string& cookie) { return cookie.substr(cookie.find('=') + 1); };
    for (const auto& file : {service->root() / "data/access.db", service->root() / "data/database.db",
                             service->root() / "data/logs/technical.log"}) {
        const auto bytes = read_all(file);
        EXPECT_EQ(bytes.find(PASSWORD), std::string::npos) << file;
        EXPECT_EQ(bytes.find(token(manager)), std::string::npos) << file;
        EXPECT_EQ(bytes.find(token(coach)), std::string::npos) << file;
    }
    // read_all gives an empty text for a file it cannot open, and the searches above would find
    // nothing in it. This check makes sure that there was a database to search.
    EXPECT_TRUE(std::filesystem::exists(service->root() / "data/access.db"));
}

TEST_F(AccessApi, ThePersonAtTheMachineResetsAForgottenPassword) {
    start();
    const auto manager = enable();
    const auto coach = pair(manager, "coach");
    std::ostringstream out;
    // Calls the reset directly with the application's context and not through a route, as somebody
    // who has forgotten the password has no session to send. It returns 0 on success and writes
    // its message to the given stream.
    EXPECT_EQ(app::reset_password(service->app().load_context(), out), 0);
    EXPECT_NE(out.str().find("Redémarrez le service"), std::string::npos) << out.str();
    // The message asks for a restart, so the effects are checked after one.
    service->restart();
    // The reset turns access control off instead of choosing a new password, so a caller without a
    // cookie is the manager again until someone enables it.
    EXPECT_EQ(access_of({}), (ordered_json{{"enabled", false}, {"role", "manager"}}));
    // The same password is set again on purpose: the old manager cookie must stay without a role
    // even though the password matches the one it was opened with.
    const auto again = enable();
    EXPECT_EQ(access_of(manager)["role"], nullptr) << "the old sessions ended";
    EXPECT_EQ(access_of(coach)["role"], "coach") << "paired devices stay paired";
    EXPECT_EQ(access_of(again)["role"], "manager");
}

}  // namespace
}  // namespace zorvel::access
