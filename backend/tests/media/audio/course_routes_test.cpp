// Editing, reordering and deleting audio courses through the real service.
#include "audio_library.hpp"

using namespace zorvel;
using test::AudioLibrary;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Imported afresh for each test that uses it: a three-track course to act on, and a second course
// whose single track is the outsider that changes to the first must leave alone.
struct Courses : AudioLibrary {
    // The qualified name is needed because this member, also called course, hides the base
    // function. Members are initialised after the base and in declaration order, so the library is
    // ready here and this course is imported before the other.
    std::int64_t course = AudioLibrary::course(
        "Cycle", {mp3("01 - A.mp3"), mp3("02 - B.mp3"), mp3("03 - C.mp3")});
    std::int64_t other = AudioLibrary::course("Autre", {mp3("01 - X.mp3")});

    // Ids come back in the order the detail route lists the tracks, which is the play order, so
    // index 0 is the track played first.
    std::vector<std::int64_t> track_ids(std::int64_t id) {
        std::vector<std::int64_t> ids;
        const auto detail = client.get("/api/audio/" + std::to_string(id)).json();
        for (const auto& t : detail["tracks"]) ids.push_back(t["id"]);
        return ids;
    }
    // Returns the raw result without checking the status, so the tests can send bodies that must
    // be refused.
    test::HttpResult put(const std::string& target, const ordered_json& body) {
        return client.request("PUT", target, {{"Content-Type", "application/json"}}, body.dump());
    }
};

}  // namespace

TEST(AudioCourseRoutes, ReorderTakesExactlyTheCourseTracks) {
    Courses lib;
    const auto ids = lib.track_ids(lib.course);  // A, B, C
    ASSERT_EQ(ids.size(), 3u);
    // A valid track id that belongs to the wrong course, to tell "exists" apart from "belongs to
    // this course".
    const auto foreign = lib.track_ids(lib.other)[0];
    const std::string target = "/api/audio/" + std::to_string(lib.course) + "/tracks/reorder";
    struct Case {
        std::vector<std::int64_t> sent;
        int status;
        std::vector<std::string> titles;  // play order after the call
    };
    // The order of the cases matters, since they act on the same course one after the other. In
    // the second, A is sent at 0 and 2, B at 1 and C at 3, so A ends at 2 and the play order
    // becomes B, A, C. The four refused lists that follow must leave that order as it was.
    const Case cases[] = {
        {{ids[2], ids[0], ids[1]}, 200, {"C", "A", "B"}},
        {{ids[0], ids[1], ids[0], ids[2]}, 200, {"B", "A", "C"}},  // a repeated id ends at its last index
        {{ids[0], ids[1]}, 400, {"B", "A", "C"}},
        {{ids[0], ids[1], ids[2], 999999}, 400, {"B", "A", "C"}},
        {{ids[0], ids[1], foreign}, 400, {"B", "A", "C"}},
        {{}, 400, {"B", "A", "C"}},
    };
    for (const Case& c : cases) {
        const auto answer = lib.put(target, {{"track_ids", c.sent}});
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (c.status == 400) {
            EXPECT_EQ(answer.json()["detail"], "La liste fournie ne correspond pas exactement aux pistes du cours");
        }
        std::vector<std::string> titles;
        // The order is read again after refusals too, so a list applied in part before being
        // refused would show here.
        const auto detail = lib.client.get("/api/audio/" + std::to_string(lib.course)).json();
        for (const auto& t : detail["tracks"]) {
            titles.push_back(t["title"]);
        }
        EXPECT_EQ(titles, c.titles);
    }
    // Numbers are not renumbered by a reorder, and positions are the indexes sent (B ended at 1).
    const auto tracks = lib.client.get("/api/audio/" + std::to_string(lib.course)).json()["tracks"];
    // A's repeat moved it away from index 0, so no track holds position 0 any more. Positions give
    // an order and may have gaps; they are not a dense count from zero.
    EXPECT_EQ(tracks[0]["number"], 2);
    EXPECT_EQ(tracks[0]["position"], 1);
    // The course is looked up before the list is judged: an empty list gives 400 on a real course
    // but 404 on an unknown one.
    EXPECT_EQ(lib.put("/api/audio/999999/tracks/reorder", {{"track_ids", ordered_json::array()}}).status, 404);
    // A body of the wrong shape, with an id that is not a number or without the key, is 422, while
    // a well-formed list with the wrong tracks is 400.
    EXPECT_EQ(lib.put(target, {{"track_ids", {"a"}}}).status, 422);
    EXPECT_EQ(lib.put(target, ordered_json::object()).status, 422);
}

TEST(AudioCourseRoutes, EditChangesOnlyWhatIsGiven) {
    Courses lib;
    const std::string target = "/api/audio/" + std::to_string(lib.course);
    // The four values are the whole state expected after the call, not just the changed part. They
    // are JSON so that null can be expected as well.
    struct Case {
        ordered_json body;
        ordered_json title, program, release, background_id;
    };
    // Each case starts from what the previous one left. A title is trimmed, and a blank one is
    // ignored, while an empty release is stored as given. Null means "not given", so removing the
    // background takes clear_background, which wins over a background_id sent with it: 5 becomes
    // null, not 7.
    const Case cases[] = {
        {{{"title", "  Cycle du soir "}, {"program", "Brisko"}, {"background_id", 5}}, "Cycle du soir", "Brisko", nullptr, 5},
        {{{"title", "   "}, {"release", ""}}, "Cycle du soir", "Brisko", "", 5},
        {{{"title", nullptr}, {"program", nullptr}, {"background_id", nullptr}}, "Cycle du soir", "Brisko", "", 5},
        {{{"clear_background", true}, {"background_id", 7}}, "Cycle du soir", "Brisko", "", nullptr},
        {{{"background_id", 7}}, "Cycle du soir", "Brisko", "", 7},
    };
    for (const Case& c : cases) {
        const auto answer = lib.put(target, c.body);
        ASSERT_EQ(answer.status, 200) << answer.body;
        const auto detail = answer.json();
        EXPECT_EQ(detail["title"], c.title) << c.body;
        EXPECT_EQ(detail["program"], c.program) << c.body;
        EXPECT_EQ(detail["release"], c.release) << c.body;
        EXPECT_EQ(detail["background_id"], c.background_id) << c.body;
        EXPECT_EQ(detail["tracks"].size(), 3u);
    }
    EXPECT_EQ(lib.put("/api/audio/999999", {{"title", "x"}}).json()["detail"], "Cours audio non trouvé");
    EXPECT_EQ(lib.put(target, {{"background_id", "five"}}).status, 422);
    EXPECT_EQ(lib.client.get("/api/audio/999999").status, 404);
}

TEST(AudioCourseRoutes, DeletionRemovesFilesFolderAndPlaylistEntries) {
    Courses lib;
    const auto ids = lib.track_ids(lib.course);
    const auto kept = lib.track_ids(lib.other)[0];
    ordered_json items = ordered_json::array();
    // The kept track goes in the middle, at position 1, so that a renumbering after the deletion
    // would be noticed: it would move to 0.
    for (auto id : {ids[0], kept, ids[1]}) items.push_back({{"audio_track_id", id}});
    const auto playlist = lib.client.request("POST", "/api/audio-playlists", {{"Content-Type", "application/json"}},
                                             ordered_json{{"name", "Mix"}, {"items", items}}.dump());
    ASSERT_EQ(playlist.status, 200) << playlist.body;

    const auto answer = lib.client.request("DELETE", "/api/audio/" + std::to_string(lib.course));
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(), (ordered_json{{"message", "Cours audio supprimé avec succès"}}));
    EXPECT_EQ(lib.client.get("/api/audio/" + std::to_string(lib.course)).status, 404);
    EXPECT_EQ(lib.client.request("DELETE", "/api/audio/" + std::to_string(lib.course)).status, 404);
    // The first course's three track rows are gone and the other course's single row remains.
    EXPECT_EQ(lib.rows("audio_tracks"), 1u);
    // The other course's entry stays, at its own position.
    const auto mix = lib.client.get("/api/audio-playlists/" + std::to_string(playlist.json()["id"].get<int>())).json();
    ASSERT_EQ(mix["items"].size(), 1u);
    EXPECT_EQ(mix["items"][0]["track"]["id"], kept);
    EXPECT_EQ(mix["items"][0]["position"], 1);
    lib.expect_clean();  // the deleted course's folder is gone with its files
}

// The row is inserted directly, with no track rows beside it, so the count and the sum are taken
// over nothing. The course must still be listed, with zeroes instead of nulls.
TEST(AudioCourseRoutes, ACourseWithoutTracksListsZeroes) {
    AudioLibrary lib;
    {
        db::Session s(lib.service.app().engine());
        s.execute("INSERT INTO audio_courses (title, imported_at) VALUES ('Vide', ?)", {db::utc_now_text()});
        s.commit();
    }
    const auto list = lib.client.get("/api/audio").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["track_count"], 0);
    // An integer 0 would also equal 0.0 in the comparison below, so the JSON type is checked
    // separately.
    EXPECT_TRUE(list[0]["total_duration_seconds"].is_number_float());
    EXPECT_EQ(list[0]["total_duration_seconds"], 0.0);
}
