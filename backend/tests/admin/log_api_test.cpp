// The activity and technical log routes against the real service.
#include "admin/admin_fixture.hpp"
#include "admin/technical_log.hpp"
#include "core/db/session.hpp"
#include "support/poll.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace zorvel;
using namespace zorvel::test;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Drives the activity and technical log routes over HTTP, then checks the tail and UTF-8 repair
// functions directly. Activity rows are inserted straight into the database and committed before
// the first request that should see them. Each test starts its own service, so ids begin at 1 and
// the tests can name exact rows. All seeded rows share one timestamp, which leaves the id to
// decide which is newest, and details restart at "n0" on each call.
void seed_activity(TestService& service, int count, const std::string& type = "video_started") {
    db::Session session(service.app().engine());
    for (int i = 0; i < count; ++i) {
        session.execute("INSERT INTO activity_log (timestamp, event_type, detail) VALUES (?, ?, ?)",
                        {std::string("2026-12-15 09:30:00.123456"), type, "n" + std::to_string(i)});
    }
    session.commit();
}

std::vector<std::int64_t> ids_of(const ordered_json& list) {
    std::vector<std::int64_t> ids;
    for (const auto& item : list) ids.push_back(item["id"].get<std::int64_t>());
    return ids;
}

}  // namespace

TEST(LogApi, ActivityListIsNewestFirstFilteredAndBounded) {
    auto service = admin_service();
    seed_activity(service, 1005);
    seed_activity(service, 2, "playlist_created");
    auto client = service.client();

    // The two seedings give ids 1 to 1007. Without a limit the answer stops at 200 rows, starting
    // with the last one inserted.
    auto list = client.get("/api/logs/activity").json();
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list[0]["id"], 1007);
    // Row 1007 is the second playlist row, hence "n1". The timestamp stored with a space comes
    // back with a "T".
    EXPECT_EQ(list[0], (ordered_json{{"id", 1007}, {"timestamp", "2026-12-15T09:30:00.123456"},
                                     {"event_type", "playlist_created"}, {"detail", "n1"}}));
    // 1000 is the highest limit accepted and 1001 is refused. A negative limit gives an empty
    // list, not an error.
    EXPECT_EQ(client.get("/api/logs/activity?limit=1000").json().size(), 1000u);
    EXPECT_EQ(client.get("/api/logs/activity?limit=-3").json().size(), 0u);
    for (const char* target : {"/api/logs/activity?limit=1001", "/api/logs/activity?limit=many"})
        EXPECT_EQ(client.get(target).status, 422) << target;
    EXPECT_EQ(ids_of(client.get("/api/logs/activity?event_type=playlist_created").json()),
              (std::vector<std::int64_t>{1007, 1006}));
    EXPECT_EQ(client.get("/api/logs/activity?event_type=nothing").json(), ordered_json::array());
    // An empty event_type means no filter, whereas an unknown type above matches nothing.
    EXPECT_EQ(client.get("/api/logs/activity?event_type=&limit=3").json().size(), 3u);
    // Each type appears once, in alphabetical order: video_started was inserted first but comes
    // second.
    EXPECT_EQ(client.get("/api/logs/activity/event-types").json(), (ordered_json{"playlist_created", "video_started"}));
}

TEST(LogApi, ActivityDeleteFollowsTheFirstMatchingRule) {
    auto service = admin_service();
    seed_activity(service, 3);
    auto client = service.client();
    // The ids win over the limit: rows 1 and 3 both go although limit=1. Id 99 matches no row and
    // is not counted, so the answer says 2.
    auto r = client.request("DELETE", "/api/logs/activity?ids=1&ids=3&ids=99&limit=1");
    EXPECT_EQ(r.json(), (ordered_json{{"message", "2 entrée(s) supprimée(s)"}, {"deleted", 2}}));
    EXPECT_EQ(ids_of(client.get("/api/logs/activity").json()), (std::vector<std::int64_t>{2}));

    seed_activity(service, 2);
    // Row 2 and the two new rows make 3, fewer than the limit of 5, and the count reports the rows
    // really removed. Repeating the call on an empty table answers 0.
    r = client.request("DELETE", "/api/logs/activity?limit=5");
    EXPECT_EQ(r.json()["deleted"], 3);
    r = client.request("DELETE", "/api/logs/activity?limit=5");
    EXPECT_EQ(r.json()["deleted"], 0);
    for (const char* target : {"/api/logs/activity?limit=0", "/api/logs/activity?ids=x"})
        EXPECT_EQ(client.request("DELETE", target).status, 422) << target;

    seed_activity(service, 4);
    // With neither ids nor limit, the whole table is emptied.
    EXPECT_EQ(client.request("DELETE", "/api/logs/activity").json()["deleted"], 4);
    EXPECT_EQ(client.get("/api/logs/activity/event-types").json(), ordered_json::array());
}

TEST(LogApi, TechnicalLogTailDownloadAndClear) {
    auto service = admin_service();
    auto client = service.client();
    const auto log = service.root() / "data/logs/technical.log";
    // The mDNS publication reports a missing daemon from its own thread just after the start; let
    // that line land before the log is replaced, so it cannot end up in the middle of the checks.
    // A machine whose daemon answers may write no such line: the look then gives up, unasserted.
    poll_until([&] { return read_file(log).find("zorvel.mdns") != std::string::npos; }, std::chrono::seconds(5),
               std::chrono::milliseconds(50));
    std::string ten;
    for (int i = 1; i <= 10; ++i) ten += "ligne " + std::to_string(i) + "\n";
    // The last line holds two bytes that are not valid UTF-8: the text view has to replace them
    // and the download has to keep them.
    write_file(log, ten + "bad \xff\xfe byte\n");

    auto r = client.get("/api/logs/technical?lines=4");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("content-type").starts_with("text/plain"));
    // The bad line counts as one of the four, so the tail begins at "ligne 8". Each invalid byte
    // gets its own U+FFFD, written EF BF BD in UTF-8.
    EXPECT_EQ(r.body, "ligne 8\nligne 9\nligne 10\nbad \xEF\xBF\xBD\xEF\xBF\xBD byte\n");
    EXPECT_EQ(client.get("/api/logs/technical?lines=0").body, "");
    EXPECT_EQ(client.get("/api/logs/technical?lines=5001").status, 422);

    r = client.get("/api/logs/technical/download");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, ten + "bad \xff\xfe byte\n");
    EXPECT_EQ(r.header("content-disposition"), "attachment; filename=\"zorvel-technical.log\"");

    r = client.request("DELETE", "/api/logs/technical");
    EXPECT_EQ(r.json(), (ordered_json{{"message", "Log technique vidé"}}));
    EXPECT_EQ(fs::file_size(log), 0u);
    // With the file gone, clearing still succeeds without creating it, and both ways of reading
    // answer an empty body.
    fs::remove(log);
    EXPECT_EQ(client.request("DELETE", "/api/logs/technical").status, 200);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(client.get("/api/logs/technical").body, "");
    r = client.get("/api/logs/technical/download");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
}

TEST(TechnicalLog, TailKeepsLineEndsAndRepairsText) {
    struct Case {
        std::string text;
        std::int64_t lines;
        std::string tail;
    };
    // A line end belongs to the line before it, so "\n\n\n" is three empty lines and asking for 2
    // keeps two. A last line without a line end still counts, CRLF stays as it is, and a negative
    // count gives nothing.
    const Case cases[] = {
        {"a\nb\nc\n", 2, "b\nc\n"},   {"a\nb\nc", 2, "b\nc"},     {"a\nb\n", 5, "a\nb\n"},
        {"a\r\nb\r\n", 1, "b\r\n"},   {"", 3, ""},                {"a\n", -1, ""},
        {"\n\n\n", 2, "\n\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(admin::last_lines(c.text, c.lines), c.tail) << c.text << c.lines;
    // C3 needs a continuation byte and 28 is "(", so only C3 is replaced. E2 82 is a three-byte
    // character cut short and becomes one U+FFFD, not two. The complete four-byte character passes
    // through.
    EXPECT_EQ(admin::repair_utf8("é\xC3\x28 \xE2\x82 ok \xF0\x9F\x98\x80"), "é\xEF\xBF\xBD( \xEF\xBF\xBD ok \xF0\x9F\x98\x80");
}
