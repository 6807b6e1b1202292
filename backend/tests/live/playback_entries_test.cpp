/*
 * Pins the exact JSON that clients receive for the initial playback state, the state-change
 * message, and the video, background and audio track entries. The tests build a record by hand,
 * pass it through its entry builder and to_json, then compare the key list or the dumped text with
 * a literal. Since ordered_json keeps insertion order, these comparisons check the order of
 * members as well as their values. Nothing here needs an event loop or shared state, so the tests
 * can run in any order.
 */
#include "live/playback_entries.hpp"
#include "live/playback_json.hpp"
#include "live/playback_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvel::live {
namespace {

using nlohmann::ordered_json;

// Returns the names in insertion order, because ordered_json iterates that way. With a plain
// nlohmann::json they would come back sorted and the order checks below would prove nothing.
std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> list;
    for (const auto& item : object.items()) list.push_back(item.key());
    return list;
}

TEST(PlaybackState, InitialStateHasEveryMemberInClientOrder) {
    // The two arguments must come back as volume 80 and audio_chain_timer_seconds 15; the other
    // members have fixed starting values.
    const auto state = to_json(initial_playback_state(80, 15));
    EXPECT_EQ(keys(state),
              (std::vector<std::string>{"state", "current_video", "position_seconds", "volume", "speed", "playlist_id",
                                        "playlist_name", "playlist_items", "playlist_index",
                                        "playlist_waiting_remaining", "current_background", "current_audio_course",
                                        "audio_tracks", "audio_track_index", "audio_playing", "audio_position_seconds",
                                        "audio_chain_mode", "audio_chain_timer_seconds",
                                        "audio_chain_wait_remaining"}));
    // The dump also pins number types: a floating-point zero prints as 0.0, while an integer would
    // print as 0. Members without a value are written as null rather than left out.
    EXPECT_EQ(state.dump(),
              R"({"state":"waiting","current_video":null,"position_seconds":0.0,"volume":80,"speed":1.0,)"
              R"("playlist_id":null,"playlist_name":null,"playlist_items":null,"playlist_index":null,)"
              R"("playlist_waiting_remaining":null,"current_background":null,"current_audio_course":null,)"
              R"("audio_tracks":null,"audio_track_index":null,"audio_playing":false,"audio_position_seconds":0.0,)"
              R"("audio_chain_mode":"auto","audio_chain_timer_seconds":15,"audio_chain_wait_remaining":null})");
}

TEST(PlaybackState, MessageCarriesClientTsAndIntroOnlyWhenGiven) {
    const auto data = ordered_json{{"state", "waiting"}};
    struct Case {
        ClientTs client_ts;
        std::optional<bool> play_intro;
        std::vector<std::string> members;
    };
    // An absent client_ts and a JSON null both leave the member out. For play_intro it is presence
    // that counts, not the value: the last row passes false and still expects the member.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"event", "cause", "channel", "data"}},
        {ordered_json(nullptr), std::nullopt, {"event", "cause", "channel", "data"}},
        {ordered_json(42), std::nullopt, {"event", "cause", "channel", "data", "client_ts"}},
        {ordered_json("abc"), true, {"event", "cause", "channel", "data", "client_ts", "play_intro"}},
        {std::nullopt, false, {"event", "cause", "channel", "data", "play_intro"}},
    };
    for (const auto& c : cases) {
        const auto message = state_message("load", "network", data, c.client_ts, c.play_intro);
        EXPECT_EQ(keys(message), c.members) << message.dump();
        EXPECT_EQ(message["event"], "state_change");
        EXPECT_EQ(message["cause"], "load");
        EXPECT_EQ(message["channel"], "network");
        EXPECT_EQ(message["data"], data);
        // The message is const, and operator[] on a const JSON object needs the key to exist, so
        // the lookup is made just for rows that must carry the member.
        if (c.client_ts && !c.client_ts->is_null()) {
            EXPECT_EQ(message["client_ts"], *c.client_ts);
        }
        // Tests whether the optional holds a value, not the flag inside it, so the row with false
        // is compared too.
        if (c.play_intro) {
            EXPECT_EQ(message["play_intro"], *c.play_intro);
        }
    }
}

TEST(PlaybackEntries, VideoEntryKeepsOnlyTheThumbnailFileName) {
    struct Case {
        std::optional<std::string> thumbnail_path;
        ordered_json thumbnail_url;
    };
    // Both kinds of separator are cut whatever platform runs the test:
    // "C:\\Zorvel\\thumbnails\\7.jpg" must give "7.jpg" on Linux too. A bare file name passes
    // unchanged, and a missing path becomes null.
    const std::vector<Case> cases = {
        {"/srv/zorvel/thumbnails/7.jpg", "7.jpg"},
        {"C:\\Zorvel\\thumbnails\\7.jpg", "7.jpg"},
        {"7.jpg", "7.jpg"},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        const auto entry = to_json(video_entry({.id = 7, .title = "Pilates", .duration_seconds = std::nullopt,
                                        .program = std::nullopt, .thumbnail_path = c.thumbnail_path}));
        // Each inner pair starts with a string, so nlohmann builds an object from the braces, not
        // an array of arrays.
        EXPECT_EQ(entry.dump(), ordered_json({{"id", 7},
                                              {"title", "Pilates"},
                                              {"duration_seconds", nullptr},
                                              {"program", nullptr},
                                              {"thumbnail_url", c.thumbnail_url}})
                                    .dump());
    }
    // The opposite case: duration and program are present and pass through unchanged, while the
    // empty path still yields a null thumbnail_url.
    EXPECT_EQ(to_json(video_entry({.id = 1, .title = "t", .duration_seconds = 12.5, .program = "Yoga",
                                   .thumbnail_path = {}}))
                  .dump(),
              R"({"id":1,"title":"t","duration_seconds":12.5,"program":"Yoga","thumbnail_url":null})");
}

TEST(PlaybackEntries, BackgroundAndTrackEntriesInClientOrder) {
    EXPECT_EQ(to_json(background_entry({.id = 3, .title = "Plage", .is_image = true})).dump(),
              R"({"id":3,"title":"Plage","is_image":true})");
    // A plain track has no background members at all, and its missing number is written as null.
    EXPECT_EQ(to_json(audio_track_entry(AudioTrackRecord{.id = 9, .number = std::nullopt, .title = "Intro",
                                                         .duration_seconds = 61.0}))
                  .dump(),
              R"({"id":9,"number":null,"title":"Intro","duration_seconds":61.0})");
    // A playlist track nests the plain record, but the JSON is flat: the three background members
    // follow the track's own.
    const AudioPlaylistTrackRecord with_background{
        .track = {.id = 9, .number = 2, .title = "Intro", .duration_seconds = std::nullopt},
        .background_id = 4, .background_title = "Forêt", .background_is_image = false};
    EXPECT_EQ(to_json(audio_track_entry(with_background)).dump(),
              R"({"id":9,"number":2,"title":"Intro","duration_seconds":null,)"
              R"("background_id":4,"background_title":"Forêt","background_is_image":false})");
    // Without a background the three members stay, with null for id and title, so a client sees
    // the same shape in both cases.
    const AudioPlaylistTrackRecord without_background{.track = {.id = 9, .number = 2, .title = "Intro",
                                                                .duration_seconds = 3.0},
                                                      .background_id = {}, .background_title = {},
                                                      .background_is_image = false};
    EXPECT_EQ(to_json(audio_track_entry(without_background)).dump(),
              R"({"id":9,"number":2,"title":"Intro","duration_seconds":3.0,)"
              R"("background_id":null,"background_title":null,"background_is_image":false})");
    // The element type is spelled out because an empty list has no record to deduce it from.
    EXPECT_TRUE(audio_track_entries(std::vector<AudioPlaylistTrackRecord>{}).empty());
}

}  // namespace
}  // namespace zorvel::live
