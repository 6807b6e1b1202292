/*
 * Inserts videos and checks how the store lists and deletes them. The two helpers open short
 * sessions of their own: one commits a video and returns its id, the other turns a listing into
 * titles. Listing is tested with a table of filters over the same four videos; deletion is tested
 * against playlist rows written in plain SQL.
 */
#include "core/db/support/db_fixture.hpp"
#include "core/store/video_store.hpp"

#include <gtest/gtest.h>

namespace db = zorvel::db;
namespace store = zorvel::store;

namespace {

class VideoStoreTest : public zorvel::testing::DbTest {
protected:
    void SetUp() override { init(); }

    std::int64_t add(const std::string& title, std::optional<std::string> program, std::optional<std::string> release,
                     std::optional<double> duration) {
        db::Session s(engine);
        const auto id = store::insert_video(s, {.file_path = "/v/" + title + ".mp4",
                                                .title = title,
                                                .program = std::move(program),
                                                .release = std::move(release),
                                                .duration_seconds = duration,
                                                .source = "upload"});
        s.commit();
        return id;
    }

    // Keeps the listing order, so one comparison checks both the filter and the sort.
    std::vector<std::string> titles(const store::VideoFilter& filter) {
        db::Session s(engine);
        std::vector<std::string> out;
        for (const auto& v : store::list_videos(s, filter)) out.push_back(v.title);
        return out;
    }
};

TEST_F(VideoStoreTest, ListingFiltersAndSorts) {
    add("Yoga doux", "Yoga", "R1", 600.0);
    add("YOGA fort", "Yoga", "R2", 300.0);
    // Were % a wildcard, the search for 50% would match 500 as well, and both Pilates titles would
    // come back.
    add("Pilates 50% off", "Pilates", "R1", std::nullopt);
    add("Pilates 500 off", "Pilates", std::nullopt, 900.0);
    using S = store::VideoSort;
    struct Case {
        const char* name;
        store::VideoFilter filter;
        std::vector<std::string> expected;
    };
    // Titles compare by character code: YOGA comes before Yoga because O is smaller than o, though
    // the search ignores case. With ascending left out the order is descending, so the durations
    // read 900, 600, 300, unknown.
    const std::vector<Case> cases = {
        {"search ignores ASCII case", {.search = "yoga", .sort_by = S::title, .ascending = true}, {"YOGA fort", "Yoga doux"}},
        {"search text is literal", {.search = "50%", .sort_by = S::title, .ascending = true}, {"Pilates 50% off"}},
        {"program is exact", {.program = "Pilates", .sort_by = S::title, .ascending = true},
         {"Pilates 50% off", "Pilates 500 off"}},
        {"release is exact", {.release = "R1", .sort_by = S::title, .ascending = false}, {"Yoga doux", "Pilates 50% off"}},
        {"filters add up", {.program = "Yoga", .release = "R2", .sort_by = S::title}, {"YOGA fort"}},
        {"duration ascending puts unknown first", {.sort_by = S::duration, .ascending = true},
         {"Pilates 50% off", "YOGA fort", "Yoga doux", "Pilates 500 off"}},
        {"duration descending", {.sort_by = S::duration}, {"Pilates 500 off", "Yoga doux", "YOGA fort", "Pilates 50% off"}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(c.filter), c.expected) << c.name;
}

TEST_F(VideoStoreTest, DeletionTakesTheVideoOutOfEveryPlaylistAndNothingElse) {
    const auto gone = add("Partie", std::nullopt, std::nullopt, 60.0);
    const auto kept = add("Reste", std::nullopt, std::nullopt, 60.0);
    {
        db::Session s(engine);
        // The item rows below name playlist 1, which relies on this being the first row of a new
        // table.
        s.execute("INSERT INTO playlists (name, created_at) VALUES ('p', '2026-01-01 00:00:00.000000')");
        // The deleted video is listed twice, so removing a single item would not be enough.
        for (const auto id : {gone, kept, gone}) {
            s.execute("INSERT INTO playlist_items (playlist_id, video_id, position) VALUES (1, ?, 0)", {id});
        }
        s.commit();
    }
    db::Session s(engine);
    store::delete_video(s, gone);
    s.commit();
    EXPECT_FALSE(store::find_video(s, gone));
    EXPECT_TRUE(store::find_video(s, kept));
    const auto items = s.query("SELECT video_id FROM playlist_items");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().get_int("video_id"), kept);
}

}  // namespace
