/*
 * Runs the radio part of the store against the test database: tracks with their tags and playlist
 * places, the default playlist, and announcement rules. The deletion tests build their rows,
 * commit, delete one and commit again before reading back. They look at both sides, at what must
 * be gone and at what must remain.
 */
#include "core/db/support/db_fixture.hpp"
#include "core/store/announcement_store.hpp"
#include "core/store/radio_playlist_store.hpp"
#include "core/store/radio_track_store.hpp"

#include <gtest/gtest.h>

namespace db = zorvel::db;
namespace store = zorvel::store;

namespace {

class RadioStoreTest : public zorvel::testing::DbTest {
protected:
    void SetUp() override { init(); }

    // Returns ids in the order of the titles, which the tests rely on to tell ids[0] from ids[1].
    // The commit comes first so that a session opened afterwards sees the rows.
    std::vector<std::int64_t> add_tracks(std::initializer_list<const char*> titles) {
        std::vector<store::NewRadioTrack> rows;
        for (const char* title : titles) {
            rows.push_back({.file_path = std::string("/r/") + title, .title = title, .cover_source = "none", .source = "upload"});
        }
        db::Session s(engine);
        auto ids = store::insert_radio_tracks(s, rows);
        s.commit();
        return ids;
    }
};

TEST_F(RadioStoreTest, DeletingATrackTakesItsTagsAndPlaylistPlacesAndNothingElse) {
    const auto ids = add_tracks({"gone", "kept"});
    db::Session s(engine);
    const auto calm = store::radio_tag_for_name(s, "calme");
    // A known name gives back the existing id, so both tracks share one tag and the tag list below
    // has size 1.
    EXPECT_EQ(store::radio_tag_for_name(s, "calme"), calm);
    for (const auto id : ids) store::replace_radio_track_tags(s, id, {calm});
    const auto playlist = store::insert_radio_playlist(s, "Matin");
    for (const auto id : ids) store::append_radio_playlist_item(s, playlist, id);
    s.commit();

    store::delete_radio_track(s, ids[0]);
    s.commit();
    EXPECT_FALSE(store::find_radio_track(s, ids[0]));
    const auto tags = store::list_radio_tags(s);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags.front().track_count, 1);
    EXPECT_EQ(store::radio_playlist_item_count(s, playlist), 1);
    const auto items = store::radio_playlist_items(s, playlist);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().track.id, ids[1]);
    // The item left behind is expected at position 1 although it is now alone in the playlist.
    EXPECT_EQ(items.front().position, 1);
}

TEST_F(RadioStoreTest, DeletingATagUnlinksItFromEveryTrack) {
    const auto ids = add_tracks({"a", "b"});
    db::Session s(engine);
    const auto calm = store::insert_radio_tag(s, "calme");
    const auto fast = store::insert_radio_tag(s, "rapide");
    // The first track carries a second tag, so losing one tag can be told from losing the whole
    // set.
    store::replace_radio_track_tags(s, ids[0], {calm, fast});
    store::replace_radio_track_tags(s, ids[1], {calm});
    s.commit();
    store::delete_radio_tag(s, calm);
    s.commit();
    EXPECT_FALSE(store::radio_tag_exists(s, calm));
    EXPECT_EQ(store::radio_track_tag_names(s, ids[0]), std::vector<std::string>{"rapide"});
    EXPECT_TRUE(store::radio_track_tag_names(s, ids[1]).empty());
}

TEST_F(RadioStoreTest, OnlyOnePlaylistIsTheDefault) {
    db::Session s(engine);
    const auto first = store::insert_radio_playlist(s, "A");
    const auto second = store::insert_radio_playlist(s, "B");
    EXPECT_FALSE(store::default_radio_playlist(s));
    store::make_default_radio_playlist(s, first);
    // Giving the role to a second playlist takes it from the first, with no unset call in between.
    store::make_default_radio_playlist(s, second);
    s.commit();
    EXPECT_EQ(store::default_radio_playlist(s)->id, second);
    EXPECT_FALSE(store::find_radio_playlist(s, first)->is_default);
    store::unset_default_radio_playlist(s, second);
    s.commit();
    EXPECT_FALSE(store::default_radio_playlist(s));
}

TEST_F(RadioStoreTest, EnabledRulesOfTheAskedTypes) {
    db::Session s(engine);
    // Of four rules two come back: every_n_tracks is not an asked type and the 09:00 rule is
    // disabled. The others leave enabled out, so a rule is enabled by default, and they return in
    // insertion order.
    const auto every = store::insert_announcement_rule(s, {.rule_type = "every_x_minutes", .interval_minutes = 30});
    store::insert_announcement_rule(s, {.rule_type = "every_n_tracks", .n_tracks = 3});
    store::insert_announcement_rule(s, {.rule_type = "fixed_times", .times_of_day = "[\"09:00\"]", .enabled = false});
    const auto fixed = store::insert_announcement_rule(s, {.rule_type = "fixed_times", .times_of_day = "[\"10:00\"]"});
    s.commit();
    const auto rules = store::enabled_announcement_rules(s, {"every_x_minutes", "fixed_times"});
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].id, every);
    EXPECT_EQ(rules[1].id, fixed);
    EXPECT_EQ(rules[1].times_of_day, "[\"10:00\"]");
}

}  // namespace
