// Audio playlists (mixed editions) through the real service.
#include "audio_library.hpp"

using namespace zorvel;
using test::AudioLibrary;
using nlohmann::ordered_json;

namespace {

// Exercises creating, reading, updating, duplicating and deleting audio playlists over HTTP. Each
// test builds its own fixture, which starts a service, uploads two courses and inserts two
// backgrounds before the test body runs. The base class is constructed before these members, and
// they need its service and client. Requests go out as JSON, and answers are compared with the ids
// held by the fixture. The database is opened directly for what is set up or checked outside the
// playlist routes, such as backgrounds and the activity log.
struct Playlists : AudioLibrary {
    std::int64_t cycle = course("Cycle", {mp3("01 - A.mp3"), mp3("02 - B.mp3", test::MediaClip::mp3_2s)});
    std::int64_t talvo = course("TALVO 7", {mp3("01 - X.mp3", test::MediaClip::mp3_3s)});
    // The upper-case extension is deliberate: this background must still be reported as an image.
    std::int64_t image_bg = background("/bg/plage.JPG", "Plage");
    std::int64_t video_bg = background("/bg/vagues.mp4", "Vagues");

    // Only a row is inserted, with no file behind it. Without the commit the service's own
    // sessions would not see the background.
    std::int64_t background(const std::string& path, const std::string& title) {
        db::Session s(service.app().engine());
        const auto id = s.execute("INSERT INTO backgrounds (file_path, title, imported_at) VALUES (?, ?, ?)",
                                  {path, title, db::utc_now_text()})
                            .last_insert_id;
        s.commit();
        return id;
    }
    // The index counts from 0 in the course's track order, so track(cycle, 1) is "02 - B.mp3".
    std::int64_t track(std::int64_t course_id, std::size_t index) {
        return client.get("/api/audio/" + std::to_string(course_id)).json()["tracks"][index]["id"];
    }
    test::HttpResult send(const std::string& method, const std::string& target, const ordered_json& body) {
        return client.request(method, target, {{"Content-Type", "application/json"}}, body.dump());
    }
};

}  // namespace

TEST(AudioPlaylistRoutes, ItemsCarryTheirTrackCourseAndBackground) {
    Playlists lib;
    // The clips last 1 second for a, 2 for b and 3 for x.
    const auto a = lib.track(lib.cycle, 0), b = lib.track(lib.cycle, 1), x = lib.track(lib.talvo, 0);
    // An item sent without a position takes its index in the request. Here that gives x 0, a 1 and
    // b 2, while the last item asks for 1 and so moves ahead of b.
    const auto created = lib.send("POST", "/api/audio-playlists",
                                  {{"name", "  Mix du lundi "},
                                   {"items", {{{"audio_track_id", x}},
                                              {{"audio_track_id", a}, {"background_id", lib.image_bg}},
                                              {{"audio_track_id", b}, {"background_id", lib.video_bg}},
                                              {{"audio_track_id", a}, {"background_id", nullptr}, {"position", 1}}}}});
    ASSERT_EQ(created.status, 200) << created.body;
    const auto mix = created.json();
    EXPECT_EQ(mix["name"], "Mix du lundi");
    // The sum is 3 + 1 + 2 + 1 seconds; the tolerance takes up the padding of four MP3s.
    EXPECT_NEAR(mix["total_duration_seconds"].get<double>(), 7.0, 0.5);  // a track listed twice counts twice
    // The timestamp is returned without a UTC offset at its end.
    EXPECT_FALSE(mix["created_at"].get<std::string>().ends_with("+00:00"));
    const auto& items = mix["items"];
    ASSERT_EQ(items.size(), 4u);
    // Positions 0, 1, 1, 3: equal positions keep request order.
    EXPECT_EQ(items[0]["track"]["id"], x);
    EXPECT_EQ(items[0]["track"]["course_id"], lib.talvo);
    EXPECT_EQ(items[0]["track"]["course_title"], "TALVO 7");
    EXPECT_EQ(items[0]["track"]["course_program"], "TALVO");
    EXPECT_EQ(items[0]["background"], nullptr);
    // The whole object is compared, so an extra key would fail here too.
    EXPECT_EQ(items[1]["background"], (ordered_json{{"id", lib.image_bg}, {"title", "Plage"}, {"is_image", true}}));
    // Nothing in the title "Cycle" yields a program, so it is null rather than an empty string.
    EXPECT_EQ(items[1]["track"]["course_program"], nullptr);
    // This is the second use of a, sent last with position 1. It follows the other item at 1 and
    // comes before b at 2.
    EXPECT_EQ(items[2]["track"]["id"], a);
    EXPECT_EQ(items[2]["position"], 1);
    EXPECT_EQ(items[3]["background"]["is_image"], false);
    EXPECT_EQ(items[3]["position"], 2);

    // A background deleted later leaves its item in place without background.
    {
        db::Session s(lib.service.app().engine());
        s.execute("DELETE FROM backgrounds WHERE id = ?", {lib.image_bg});
        s.commit();
    }
    const auto id = std::to_string(mix["id"].get<std::int64_t>());
    // Index 1 held the image background. The item keeps its place, and the count of 4 below shows
    // that none was dropped.
    EXPECT_EQ(lib.client.get("/api/audio-playlists/" + id).json()["items"][1]["background"], nullptr);
    const auto list = lib.client.get("/api/audio-playlists").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["item_count"], 4);
}

TEST(AudioPlaylistRoutes, RefusedInputStoresNothing) {
    Playlists lib;
    const auto a = lib.track(lib.cycle, 0);
    // This playlist is the target of the refused updates and must come through them unchanged.
    const auto existing = lib.send("POST", "/api/audio-playlists",
                                   {{"name", "Garde"}, {"items", {{{"audio_track_id", a}}}}});
    ASSERT_EQ(existing.status, 200);
    const auto id = std::to_string(existing.json()["id"].get<std::int64_t>());
    struct Case {
        ordered_json body;
        int status;
        std::string detail;  // for 400
    };
    // Status 400 is for well-formed input with an empty name or an unknown id, 422 for a missing
    // field or a wrong type. The second case puts a valid item before the unknown one, so a
    // partial save would show. In the fourth both ids are unknown and the track is the one
    // reported. The last shows that true does not pass as an id.
    const Case cases[] = {
        {{{"name", "  "}, {"items", ordered_json::array()}}, 400, "Le nom de la playlist ne peut pas être vide"},
        {{{"name", "M"}, {"items", {{{"audio_track_id", a}}, {{"audio_track_id", 424242}}}}}, 400,
         "Piste audio 424242 introuvable"},
        {{{"name", "M"}, {"items", {{{"audio_track_id", a}, {"background_id", 777}}}}}, 400, "Fond animé 777 introuvable"},
        {{{"name", "M"}, {"items", {{{"audio_track_id", 424242}, {"background_id", 777}}}}}, 400,
         "Piste audio 424242 introuvable"},
        {{{"items", ordered_json::array()}}, 422, ""},
        {{{"name", "M"}, {"items", {{{"background_id", 1}}}}}, 422, ""},
        {{{"name", "M"}, {"items", {{{"audio_track_id", "a"}}}}}, 422, ""},
        {{{"name", "M"}, {"items", {{{"audio_track_id", a}, {"background_id", true}}}}}, 422, ""},
    };
    for (const Case& c : cases) {
        // Each body is tried both as a creation and as an update of the existing playlist.
        for (const std::string& target : std::vector<std::string>{"/api/audio-playlists", "/api/audio-playlists/" + id}) {
            // The plain route ends in a letter and the id is all digits, so ends_with tells the
            // two targets apart.
            const auto answer = lib.send(target.ends_with(id) ? "PUT" : "POST", target, c.body);
            EXPECT_EQ(answer.status, c.status) << target << " " << c.body << " " << answer.body;
            if (c.status == 400) {
                EXPECT_EQ(answer.json()["detail"], c.detail);
            }
        }
    }
    // After sixteen refused requests the list still holds one playlist, with its first name and
    // its single item.
    const auto list = lib.client.get("/api/audio-playlists").json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "Garde");
    EXPECT_EQ(list[0]["item_count"], 1);
    for (const auto& method : {"GET", "PUT", "DELETE"}) {
        // The body has a name but no items, yet PUT answers 404: the unknown playlist is what gets
        // reported.
        const auto answer = lib.send(method, "/api/audio-playlists/999999", {{"name", "x"}});
        EXPECT_EQ(answer.status, 404) << method;
        EXPECT_EQ(answer.json()["detail"], "Playlist audio non trouvée");
    }
    EXPECT_EQ(lib.client.request("POST", "/api/audio-playlists/999999/duplicate").status, 404);
}

TEST(AudioPlaylistRoutes, UpdateReplacesDuplicateCopiesDeleteRemoves) {
    Playlists lib;
    const auto a = lib.track(lib.cycle, 0), b = lib.track(lib.cycle, 1);
    const auto id = std::to_string(lib.send("POST", "/api/audio-playlists",
                                            {{"name", "Zumba"}, {"items", {{{"audio_track_id", a}}}}})
                                       .json()["id"]
                                       .get<std::int64_t>());
    // The update replaces the whole item list. Item a has no position and takes its index 1, so it
    // comes before b at 5 although it was sent second.
    const auto updated = lib.send("PUT", "/api/audio-playlists/" + id,
                                  {{"name", "Abdos"},
                                   {"items", {{{"audio_track_id", b}, {"background_id", lib.video_bg}, {"position", 5}},
                                              {{"audio_track_id", a}}}}});
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.json()["items"][0]["track"]["id"], a);  // position 1 before 5
    // Positions are kept as sent; the gap between 1 and 5 is not closed up.
    EXPECT_EQ(updated.json()["items"][1]["position"], 5);

    const auto copy = lib.client.request("POST", "/api/audio-playlists/" + id + "/duplicate");
    ASSERT_EQ(copy.status, 200);
    EXPECT_EQ(copy.json()["name"], "Abdos (copie)");
    EXPECT_NE(copy.json()["id"], updated.json()["id"]);
    ASSERT_EQ(copy.json()["items"].size(), 2u);
    // The copy carries over each item's background and position, not just its track.
    EXPECT_EQ(copy.json()["items"][1]["background"]["id"], lib.video_bg);
    EXPECT_EQ(copy.json()["items"][1]["position"], 5);

    // Each call fetches the list again, so the same helper serves before and after the deletion.
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& p : lib.client.get("/api/audio-playlists").json()) out.push_back(p["name"]);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Abdos", "Abdos (copie)"}));
    const auto deleted = lib.client.request("DELETE", "/api/audio-playlists/" + id);
    EXPECT_EQ(deleted.json(), (ordered_json{{"message", "Playlist audio supprimée avec succès"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Abdos (copie)"}));
    // The two rows left are the copy's. The deleted playlist took its items with it, and the item
    // replaced by the update is gone as well.
    EXPECT_EQ(lib.rows("audio_playlist_items"), 2u);

    db::Session s(lib.service.app().engine());
    std::vector<std::string> activity;
    // Ordering by id gives the entries in the order they were written.
    for (const auto& row : s.query("SELECT event_type, detail FROM activity_log WHERE event_type LIKE 'audio_playlist%' "
                                   "ORDER BY id")) {
        activity.push_back(row.get_text("event_type") + ": " + row.get_text("detail"));
    }
    // The creation entry keeps the name and track count of that moment, although the playlist was
    // renamed later. Duplicating adds no entry with this prefix.
    EXPECT_EQ(activity, (std::vector<std::string>{"audio_playlist_created: Zumba (1 piste(s))",
                                                  "audio_playlist_updated: Abdos", "audio_playlist_deleted: Abdos"}));
}
