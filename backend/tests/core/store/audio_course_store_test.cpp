/*
 * Creates audio courses and an audio playlist, deletes one of the courses, and checks what went
 * with it and what stayed. The helper writes in a session of its own and commits, then hands back
 * ids; the test uses those ids in a second session on the same engine. It commits the deletion
 * before it reads the tables again.
 */
#include "core/db/support/db_fixture.hpp"
#include "core/store/audio_course_store.hpp"
#include "core/store/audio_playlist_store.hpp"
#include "core/store/playlist_store.hpp"

#include <gtest/gtest.h>

namespace db = zorvel::db;
namespace store = zorvel::store;

namespace {

class AudioCourseStoreTest : public zorvel::testing::DbTest {
protected:
    void SetUp() override { init(); }

    // A course with one track per name, in that order.
    std::vector<std::int64_t> add_course(const std::string& title, std::initializer_list<const char*> tracks) {
        db::Session s(engine);
        const auto course = store::insert_audio_course(s, {.title = title});
        std::vector<std::int64_t> ids;
        std::int64_t position = 0;
        for (const char* name : tracks) {
            ids.push_back(store::insert_audio_track(
                s, course, {.title = name, .file_path = "/a/" + title + "/" + name, .position = position++}));
        }
        s.commit();
        // The course id goes in front, so index 0 is the course and its tracks start at 1: {"1",
        // "2"} gives {course, track "1", track "2"}.
        ids.insert(ids.begin(), course);
        return ids;
    }
};

TEST_F(AudioCourseStoreTest, DeletionTakesTheTracksOutOfTheAudioPlaylistsAndLeavesTheOthers) {
    const auto gone = add_course("Parti", {"1", "2"});
    const auto kept = add_course("Reste", {"1"});
    db::Session s(engine);
    const auto playlist = store::insert_playlist(s, store::PlaylistTable::audio, "Mix");
    store::insert_audio_playlist_item(s, playlist, gone[1], 0, std::nullopt);
    // The kept track sits between the two that go, so items on both sides of it must disappear.
    store::insert_audio_playlist_item(s, playlist, kept[1], 1, std::nullopt);
    store::insert_audio_playlist_item(s, playlist, gone[2], 2, std::nullopt);
    s.commit();

    store::delete_audio_course(s, gone[0]);
    s.commit();
    EXPECT_FALSE(store::find_audio_course(s, gone[0]));
    EXPECT_TRUE(store::course_tracks(s, gone[0]).empty());
    EXPECT_EQ(store::course_tracks(s, kept[0]).size(), 1u);
    const auto items = store::audio_playlist_items(s, playlist);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().track.id, kept[1]);
    // The playlist itself outlives the items it lost.
    const auto summaries = store::list_playlists(s, store::PlaylistTable::audio);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries.front().item_count, 1);
}

}  // namespace
