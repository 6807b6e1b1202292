/*
 * Drives a RadioPlaybackManager through its commands and checks what it then reports and
 * broadcasts. Messages land in the fixture's `sent` vector and the state is read back with
 * `state()`. The event loop is not run by these tests, so an expected message must already be
 * recorded when the command returns. Many tests loop over a table of cases on one shared manager,
 * so each round first loads or stops to get a known start, and `sent` is cleared where messages
 * are counted or silence is checked. Tracks have ids from 1, so in a freshly loaded, unshuffled
 * order the id is the index plus one.
 */
#include "radio_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvel::radio::testing {
namespace {

using Radio = RadioFixture;

// The member names are compared as a list because ordered_json keeps insertion order: adding,
// renaming or moving a snapshot member makes this test fail. The values 70 and 6 come from the
// fixture's settings callbacks, so a new manager has to show them before any command arrives.
TEST_F(Radio, StartsIdleWithTheSettingsAndMembersInBroadcastOrder) {
    const auto s = state();
    std::vector<std::string> members;
    for (const auto& [key, value] : s.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"state", "playlist_id", "playlist_name", "order", "index",
                                                 "current_track", "position_seconds", "duration_seconds", "volume",
                                                 "shuffle", "repeat", "playing", "crossfade_seconds",
                                                 "current_announcement", "tracks_since_announcement"}));
    EXPECT_EQ(s["state"], "idle");
    EXPECT_EQ(s["volume"], 70);
    EXPECT_EQ(s["crossfade_seconds"], 6);
    EXPECT_EQ(s["repeat"], "off");
    EXPECT_EQ(s["order"], ordered_json::array());
}

// The shuffle argument is null here and the stamp is a JSON number, which must come back unchanged
// in the message. The message's `data` is compared with a snapshot taken afterwards, so a
// broadcast has to carry the state as it is after the command.
TEST_F(Radio, LoadStartsTheFirstEntryAndEchoesTheClientStamp) {
    radio.load_playlist(4, "Matin", tracks(3), std::nullopt, ordered_json(1234.5), RepeatMode::playlist);
    ASSERT_EQ(sent.size(), 1u);
    const auto& message = last();
    EXPECT_EQ(message["event"], "state_change");
    EXPECT_EQ(message["cause"], "radio_load_playlist");
    EXPECT_EQ(message["channel"], "radio");
    EXPECT_EQ(message["client_ts"], 1234.5);
    EXPECT_EQ(message["data"], state());
    const auto s = state();
    EXPECT_EQ(s["state"], "playing");
    EXPECT_EQ(s["playing"], true);
    EXPECT_EQ(s["playlist_id"], 4);
    EXPECT_EQ(s["playlist_name"], "Matin");
    EXPECT_EQ(s["index"], 0);
    EXPECT_EQ(s["current_track"], to_json(track(1)));
    // `track(1)` lasts 200 + 1 seconds, so this value shows that the duration was taken from the
    // entry that became current.
    EXPECT_EQ(s["duration_seconds"], 201.0);
    EXPECT_EQ(s["repeat"], "playlist");

    radio.stop();
    // contains() is also true for a member that holds null, so the stamp has to be left out
    // altogether, not sent as null.
    EXPECT_FALSE(last().contains("client_ts")) << "no stamp, no member";
}

TEST_F(Radio, LoadKeepsOrReplacesTheShuffleFlag) {
    // Replacing the source after the manager was built works because the manager draws through a
    // lambda that reads the fixture's `random` at each call. With draws of 0, the loaded order 1,
    // 2, 3, 4 becomes 2, 3, 4, 1, and entry 2 starts.
    random = always_first;
    radio.set_shuffle(true);
    // Null keeps the flag, and the new order is shuffled with it.
    radio.load_playlist(1, "A", tracks(4), std::nullopt);
    EXPECT_EQ(state()["shuffle"], true);
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{2, 3, 4, 1}));
    EXPECT_EQ(current_id(), 2);

    radio.load_playlist(1, "A", tracks(4), false);
    EXPECT_EQ(state()["shuffle"], false);
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // The source still draws 0, so a shuffle flag that had come back on would show as 2, 3, 4, 1.
    radio.load_playlist(1, "A", tracks(4), std::nullopt);
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 3, 4})) << "the flag stays off for later loads";
}

// A volume of 33 differs from the default of 70, and one ended track differs from a fresh count of
// 0, so a load that reset either value would be caught. The load itself is still broadcast
// although there is nothing to play.
TEST_F(Radio, EmptyLoadLeavesTheRadioIdleAndLoadsKeepVolumeAndCount) {
    radio.set_volume(33);
    radio.count_ended_track();
    radio.load_playlist(2, "Vide", {}, std::nullopt);
    const auto s = state();
    EXPECT_EQ(last()["cause"], "radio_load_playlist");
    EXPECT_EQ(s["state"], "idle");
    EXPECT_EQ(s["playing"], false);
    EXPECT_TRUE(s["index"].is_null());
    EXPECT_TRUE(s["current_track"].is_null());
    EXPECT_TRUE(s["duration_seconds"].is_null());
    EXPECT_EQ(s["playlist_name"], "Vide");
    EXPECT_EQ(s["volume"], 33);
    EXPECT_EQ(s["tracks_since_announcement"], 1);
}

TEST_F(Radio, CommandsOnAnEmptyRadioChangeAndSendNothing) {
    // The "bogus" case looks up "shuffle", which is not a repeat mode: the lookup must give
    // nothing, so set_repeat is not reached. The non-finite seek and volume values do reach the
    // manager, which has to ignore them.
    const std::vector<std::pair<std::string, std::function<void(RadioPlaybackManager&)>>> cases = {
        {"play", [](auto& r) { r.play(); }},
        {"pause", [](auto& r) { r.pause(); }},
        {"next_track", [](auto& r) { r.next_track(); }},
        {"previous_track", [](auto& r) { r.previous_track(); }},
        {"jump_to", [](auto& r) { r.jump_to(0); }},
        {"track_ended", [](auto& r) { r.track_ended(); }},
        {"remove_from_order", [](auto& r) { r.remove_from_order(0); }},
        {"set_repeat bogus", [](auto& r) { if (const auto mode = repeat_mode("shuffle")) r.set_repeat(*mode); }},
        {"seek NaN", [](auto& r) { r.seek(std::numeric_limits<double>::quiet_NaN()); }},
        {"volume infinity", [](auto& r) { r.set_volume(std::numeric_limits<double>::infinity()); }},
        {"report_position", [](auto& r) { r.report_position(12); }},
    };
    for (const auto& [name, operation] : cases) {
        // The state is read again for each case, so a change made by one command is blamed on that
        // command alone. `sent` is not cleared in between: one unwanted message also fails the
        // cases after it.
        const auto before = state();
        operation(radio);
        EXPECT_TRUE(sent.empty()) << name;
        // A position report is checked for silence only, since it may store the reported value
        // without a broadcast.
        if (name != "report_position") {
            EXPECT_EQ(state(), before) << name;
        }
    }
}

TEST_F(Radio, RejectedValuesOnALoadedRadioChangeAndSendNothing) {
    load(3);
    // A position other than zero makes an accidental jump or restart visible, because both would
    // set it back to 0. The seek sends a message of its own, hence the clear that follows.
    radio.seek(10);
    sent.clear();
    // With three entries the valid indexes are 0 to 2, so 3 is the first one past the end. The two
    // repeat names must fail the lookup, and the empty name is no exception.
    const std::vector<std::pair<std::string, std::function<void(RadioPlaybackManager&)>>> cases = {
        {"jump past the end", [](auto& r) { r.jump_to(3); }},
        {"jump negative", [](auto& r) { r.jump_to(-1); }},
        {"remove past the end", [](auto& r) { r.remove_from_order(3); }},
        {"remove -1", [](auto& r) { r.remove_from_order(-1); }},
        {"repeat outside the modes", [](auto& r) { if (const auto mode = repeat_mode("always")) r.set_repeat(*mode); }},
        {"repeat empty", [](auto& r) { if (const auto mode = repeat_mode("")) r.set_repeat(*mode); }},
    };
    // Taken once for all cases, so the rejected commands must leave no trace even when they add
    // up.
    const auto before = state();
    for (const auto& [name, operation] : cases) {
        operation(radio);
        EXPECT_TRUE(sent.empty()) << name;
        EXPECT_EQ(state(), before) << name;
    }
}

TEST_F(Radio, PlayPauseAndStop) {
    load(2);
    radio.count_ended_track();
    radio.set_volume(40);
    // The optional is dereferenced without a check, so "track" has to stay a name the lookup
    // knows.
    radio.set_repeat(*repeat_mode("track"));
    radio.set_shuffle(true);
    radio.pause(7);
    EXPECT_EQ(last_cause(), "radio_pause");
    EXPECT_EQ(state()["state"], "paused");
    EXPECT_EQ(state()["playing"], false);
    radio.play();
    EXPECT_EQ(last_cause(), "radio_play");
    EXPECT_EQ(state()["state"], "playing");
    EXPECT_EQ(state()["playing"], true);

    // The announcement is still running when stop() comes, which is how the test shows that a stop
    // also clears `current_announcement`.
    radio.play_announcement({.id = 5, .description = "Hydratez-vous"}, AnnouncementMode::duck);
    radio.stop();
    const auto s = state();
    EXPECT_EQ(last_cause(), "radio_stop");
    // What a stop keeps: volume, shuffle, repeat, cross-fade and the announcement count (reset by the
    // announcement above).
    EXPECT_EQ(s["volume"], 40);
    EXPECT_EQ(s["shuffle"], true);
    EXPECT_EQ(s["repeat"], "track");
    EXPECT_EQ(s["crossfade_seconds"], 6);
    EXPECT_EQ(s["tracks_since_announcement"], 0);
    EXPECT_EQ(s["state"], "idle");
    EXPECT_EQ(s["order"], ordered_json::array());
    for (const char* member : {"playlist_id", "playlist_name", "index", "current_track", "duration_seconds",
                               "current_announcement"}) {
        EXPECT_TRUE(s[member].is_null()) << member;
    }
    EXPECT_EQ(s["playing"], false);
    EXPECT_EQ(s["position_seconds"], 0.0);
}

// Without repetition, the end of the last track pauses at position 0 and keeps index 2 instead of
// emptying the radio, so a later play() starts that same track again. The seek to 150 makes the
// reset of the position visible.
TEST_F(Radio, EndOfTheLastTrackWithoutRepetition) {
    load(3);
    radio.jump_to(2);
    radio.seek(150);
    radio.track_ended(8);
    EXPECT_EQ(last_cause(), "radio_ended");
    EXPECT_EQ(last()["client_ts"], 8);
    auto s = state();
    EXPECT_EQ(s["state"], "paused");
    EXPECT_EQ(s["playing"], false);
    EXPECT_EQ(s["position_seconds"], 0.0);
    EXPECT_EQ(s["index"], 2);
    EXPECT_EQ(current_id(), 3) << "the last track stays current";

    radio.play();
    EXPECT_EQ(state()["state"], "playing");
    EXPECT_EQ(current_id(), 3);
}

// Repeat is off here, yet a manual skip from the last entry goes on at index 0 and plays. This
// differs from track_ended(), which pauses at the same place.
TEST_F(Radio, ManualNextAtTheEndWrapsAround) {
    struct Case {
        const char* name;
        bool shuffle;
        std::vector<std::int64_t> order_after;
    };
    const std::vector<Case> cases = {
        {"plain order", false, {1, 2, 3, 4}},
        // Shuffling at index 0 gave 1, 3, 4, 2; the wrap mixes the whole order again.
        {"shuffled: the whole order is mixed again", true, {3, 4, 2, 1}},
    };
    random = always_first;
    for (const auto& c : cases) {
        // load() passes false for shuffle, so the flag from the previous case is cleared and the
        // order is 1, 2, 3, 4 again before set_shuffle() runs.
        load(4);
        radio.set_shuffle(c.shuffle);
        radio.jump_to(3);
        sent.clear();
        radio.next_track(1);
        EXPECT_EQ(last_cause(), "radio_next_track") << c.name;
        EXPECT_EQ(state()["index"], 0) << c.name;
        EXPECT_EQ(state()["state"], "playing") << c.name;
        EXPECT_EQ(order_ids(), c.order_after) << c.name;
        // After a mixed wrap the current track must be the new front. The order 1, 3, 4, 2 turns
        // into 3, 4, 2, 1, so entry 3 plays and not the old first entry 1.
        EXPECT_EQ(current_id(), order_ids().front()) << c.name;
    }
}

TEST_F(Radio, RepeatPlaylistWithShuffleMixesTheWholeOrderIncludingTheQueue) {
    load(3, RepeatMode::playlist);
    radio.set_shuffle(true);
    radio.add_to_queue(track(50));
    radio.play_next(track(60));
    // Switched only now, so the first shuffle used the seeded source and its result is not fixed
    // in the test. That is why the order is read into `before` and not written out.
    random = always_first;
    radio.jump_to(4);
    const auto before = order_ids();
    radio.track_ended();
    EXPECT_EQ(last_cause(), "radio_next_track");
    EXPECT_EQ(state()["index"], 0);
    // Draws of 0 move the first entry to the end, which is a left rotation by one. With x and y
    // for the two shuffled tracks, 1, 60, x, y, 50 becomes 60, x, y, 50, 1. All five entries take
    // part, the two queued ones included.
    auto rotated = before;
    std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
    EXPECT_EQ(order_ids(), rotated);
    EXPECT_EQ(current_id(), rotated.front());
    EXPECT_EQ(state()["playing"], true);
}

// The counterpart of the shuffled wrap: the same message cause, but the order is left as it is and
// plays from entry 1.
TEST_F(Radio, RepeatPlaylistWithoutShuffleStartsAgainInTheSameOrder) {
    load(3, RepeatMode::playlist);
    radio.jump_to(2);
    radio.track_ended();
    EXPECT_EQ(last_cause(), "radio_next_track");
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(current_id(), 1);
}

// Repeating a track concerns its natural end only. track_ended() restarts index 0 at position 0
// with its own cause, while next_track() goes on to entry 2.
TEST_F(Radio, RepeatTrackRestartsOnItsEndButManualNextMovesOn) {
    load(3, RepeatMode::track);
    radio.seek(100);
    radio.track_ended();
    EXPECT_EQ(last_cause(), "radio_restart_track");
    EXPECT_EQ(state()["index"], 0);
    EXPECT_EQ(state()["position_seconds"], 0.0);
    radio.next_track();
    EXPECT_EQ(last_cause(), "radio_next_track");
    EXPECT_EQ(current_id(), 2);

    // At the end of the order "track" acts like "off" for a manual skip: wrap to the first entry.
    radio.jump_to(2);
    radio.next_track();
    EXPECT_EQ(current_id(), 1);
}

// The limit itself belongs to going back: 3.0 seconds gives the previous entry, 3.1 restarts the
// current one. At index 0 there is no entry before, so the first one is played again, unless
// playlist repeat leads to the last one, index 3 of four.
TEST_F(Radio, PreviousTrackFollowsTheThreeSecondRule) {
    struct Case {
        const char* name;
        RepeatMode repeat;
        int index;
        double position;
        const char* cause;
        int index_after;
    };
    const std::vector<Case> cases = {
        {"at 3.0 goes back", RepeatMode::off, 2, 3.0, "radio_previous_track", 1},
        {"at 3.1 restarts", RepeatMode::off, 2, 3.1, "radio_restart_track", 2},
        {"first entry stays first", RepeatMode::off, 0, 0.0, "radio_previous_track", 0},
        {"first entry with track repeat stays first", RepeatMode::track, 0, 1.0, "radio_previous_track", 0},
        {"first entry wraps with playlist repeat", RepeatMode::playlist, 0, 2.0, "radio_previous_track", 3},
    };
    for (const auto& c : cases) {
        load(4, c.repeat);
        // The order of these calls matters: jump_to() sets the position to 0 and starts playing,
        // so the seek and the pause have to come after it.
        radio.jump_to(c.index);
        radio.seek(c.position);
        radio.pause();
        sent.clear();
        radio.previous_track(3);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(last_cause(), c.cause) << c.name;
        EXPECT_EQ(last()["client_ts"], 3) << c.name;
        EXPECT_EQ(state()["index"], c.index_after) << c.name;
        EXPECT_EQ(current_id(), c.index_after + 1) << c.name;
        EXPECT_EQ(state()["position_seconds"], 0.0) << c.name;
        // A restart leaves the pause alone; going to another entry plays it.
        const bool restart = std::string(c.cause) == "radio_restart_track";
        EXPECT_EQ(state()["state"], restart ? "paused" : "playing") << c.name;
    }
}

// The pause and the position of 40 are set first so that the jump has something to undo: it must
// play, start at 0 and take over the second entry's 202 seconds.
TEST_F(Radio, JumpPlaysTheChosenEntry) {
    load(3);
    radio.pause();
    radio.seek(40);
    radio.jump_to(1, 11);
    EXPECT_EQ(last_cause(), "radio_jump_to_track");
    EXPECT_EQ(current_id(), 2);
    EXPECT_EQ(state()["duration_seconds"], 202.0);
    EXPECT_EQ(state()["position_seconds"], 0.0);
    EXPECT_EQ(state()["state"], "playing");
}

// Fractions are cut towards zero, so 42.7 gives 42 and -0.9 gives 0, and the result stays within 0
// to 100. The stored value must be an integer in the JSON, not 42.0. No playlist is needed for any
// of this.
TEST_F(Radio, VolumeIsTruncatedAndClamped) {
    const std::vector<std::pair<double, int>> cases = {{150, 100}, {-5, 0}, {42.7, 42}, {-0.9, 0}, {100, 100}, {0, 0}};
    for (const auto& [given, stored] : cases) {
        radio.set_volume(given);
        EXPECT_EQ(last_cause(), "radio_volume");
        EXPECT_EQ(state()["volume"], stored) << given;
        EXPECT_TRUE(state()["volume"].is_number_integer());
    }
}

TEST_F(Radio, SeekHasAFloorButNoCeiling) {
    load(1);
    radio.seek(-3);
    EXPECT_EQ(state()["position_seconds"], 0.0);
    // The track lasts 201 seconds, so this shows that a seek is not limited by the duration.
    radio.seek(99999.5);
    EXPECT_EQ(last_cause(), "radio_seek");
    EXPECT_EQ(state()["position_seconds"], 99999.5);
}

TEST_F(Radio, ShuffleOnMixesOnlyWhatIsStillToCome) {
    random = always_first;
    load(5);
    // Index 1 is current, so entries 1 and 2 keep their places and only 3, 4, 5 is mixed. Draws of
    // 0 turn it into 4, 5, 3.
    radio.jump_to(1);
    radio.set_shuffle(true, 2);
    EXPECT_EQ(last_cause(), "radio_set_shuffle");
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 4, 5, 3}));
    EXPECT_EQ(current_id(), 2);

    radio.set_shuffle(false);
    EXPECT_EQ(last_cause(), "radio_set_shuffle");
    EXPECT_EQ(state()["shuffle"], false);
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 4, 5, 3})) << "switching off restores nothing";

    // A seeded source gives a permutation of the tail, whatever it is.
    random = seeded_random_source(99);
    load(30);
    radio.jump_to(10);
    radio.set_shuffle(true);
    const auto ids = order_ids();
    // Index 10 is current, so the eleven entries up to and including it must still be ids 1 to 11.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(ids[i], i + 1);
    // The remaining 19 entries are sorted before the comparison, so any permutation passes, while
    // a lost or doubled entry among ids 12 to 30 does not.
    auto tail = std::vector<std::int64_t>(ids.begin() + 11, ids.end());
    std::sort(tail.begin(), tail.end());
    for (int i = 0; i < 19; ++i) EXPECT_EQ(tail[i], i + 12);
}

TEST_F(Radio, ShuffleOnAnIdleRadioOnlyStoresTheFlag) {
    radio.set_shuffle(true);
    EXPECT_EQ(last_cause(), "radio_set_shuffle");
    EXPECT_EQ(state()["shuffle"], true);
    EXPECT_EQ(state()["order"], ordered_json::array());
}

// play_next() inserts directly behind the current entry each time, so the later call comes first:
// 11 stands before 10. add_to_queue() appends, so 20 and 21 keep the order in which they came.
// Neither moves the current entry.
TEST_F(Radio, PlayNextGoesRightAfterTheCurrentEntryAndQueueAtTheEnd) {
    load(3);
    radio.jump_to(1);
    radio.play_next(track(10));
    radio.play_next(track(11));
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 11, 10, 3}));
    radio.add_to_queue(track(20));
    radio.add_to_queue(track(21), 4);
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 11, 10, 3, 20, 21}));
    EXPECT_EQ(last_cause(), "radio_queue_changed");
    EXPECT_EQ(last()["client_ts"], 4);
    EXPECT_EQ(current_id(), 2);
    EXPECT_EQ(state()["index"], 1);
}

TEST_F(Radio, QueuingOnAnEmptyRadioMakesTheEntryCurrentWithoutStartingIt) {
    const std::vector<std::pair<const char*, std::function<void(RadioPlaybackManager&)>>> cases = {
        {"add_to_queue", [](auto& r) { r.add_to_queue(track(8)); }},
        {"play_next", [](auto& r) { r.play_next(track(8)); }},
    };
    for (const auto& [name, queue] : cases) {
        // Empties the order left by the previous case, since only the first entry of an empty
        // radio becomes current by being queued.
        radio.stop();
        queue(radio);
        const auto s = state();
        EXPECT_EQ(last_cause(), "radio_queue_changed") << name;
        EXPECT_EQ(s["index"], 0) << name;
        EXPECT_EQ(current_id(), 8) << name;
        EXPECT_EQ(s["duration_seconds"], 208.0) << name;
        EXPECT_EQ(s["state"], "idle") << name;
        EXPECT_EQ(s["playing"], false) << name;
        radio.play();
        EXPECT_EQ(state()["state"], "playing") << name;
    }
}

TEST_F(Radio, AdditionsStopAtTheQueueBoundBeyondWhatWasLoaded) {
    // Loaded lists of any length; the bound counts only what clients add on top of them.
    for (const int loaded : {0, 3, 500}) {
        radio.stop();
        if (loaded > 0) load(loaded);
        sent.clear();
        // Alternates between both ways of adding, so they have to share one count. Even steps
        // append and odd steps insert after the current entry. ASSERT ends the test at the first
        // early refusal, before the later checks rely on a full queue.
        for (std::size_t i = 0; i < MAX_QUEUED_TRACKS; ++i) {
            const auto id = static_cast<std::int64_t>(1000 + i);
            ASSERT_TRUE(i % 2 ? radio.play_next(track(id)) : radio.add_to_queue(track(id))) << loaded << " " << i;
        }
        const auto full = state();
        // The loaded entries come on top of the bound: with 3 loaded tracks the order may grow to
        // 3 + MAX_QUEUED_TRACKS entries.
        EXPECT_EQ(full["order"].size(), static_cast<std::size_t>(loaded) + MAX_QUEUED_TRACKS) << loaded;
        const auto messages = sent.size();

        // Refused: nothing changes and nothing is sent, whichever way the entry comes.
        EXPECT_FALSE(radio.add_to_queue(track(1), 5)) << loaded;
        EXPECT_FALSE(radio.play_next(track(2), 6)) << loaded;
        EXPECT_EQ(state(), full) << loaded;
        EXPECT_EQ(sent.size(), messages) << loaded;

        // A removal makes room for exactly one more.
        radio.remove_from_order(static_cast<std::int64_t>(full["order"].size()) - 1);
        EXPECT_TRUE(radio.add_to_queue(track(3))) << loaded;
        EXPECT_FALSE(radio.play_next(track(4))) << loaded;
    }
    // A new load starts the count again, even over a full queue.
    load(2);
    EXPECT_TRUE(radio.add_to_queue(track(5)));
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{1, 2, 5}));
}

TEST_F(Radio, RemovalKeepsTheRightEntryCurrent) {
    struct Case {
        const char* name;
        int entries;
        int current;
        int removed;
        std::optional<std::int64_t> current_after;  // id
        std::optional<int> index_after;
    };
    // Traced for four entries with ids 1 to 4: with index 2 current, removing index 0 shifts id 3
    // down to index 1. Removing the current index 1 leaves the index alone and id 3 moves into it.
    // Removing the current last index 3 steps back to index 2, again id 3.
    const std::vector<Case> cases = {
        {"before the current one", 4, 2, 0, 3, 1},
        {"after the current one", 4, 1, 3, 2, 1},
        {"the current one: the next takes its place", 4, 1, 1, 3, 1},
        {"the current last one: the one before", 4, 3, 3, 3, 2},
        {"the only one", 1, 0, 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        load(c.entries);
        radio.jump_to(c.current);
        radio.seek(42);
        sent.clear();
        radio.remove_from_order(c.removed, 5);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(last_cause(), "radio_queue_changed") << c.name;
        EXPECT_EQ(current_id(), c.current_after) << c.name;
        const auto s = state();
        // As long as an entry is left the radio goes on playing. Removing the only one makes it
        // idle, with null for the index and the duration.
        if (c.index_after) {
            EXPECT_EQ(s["index"], *c.index_after) << c.name;
            EXPECT_EQ(s["state"], "playing") << c.name;
        } else {
            EXPECT_TRUE(s["index"].is_null()) << c.name;
            EXPECT_TRUE(s["duration_seconds"].is_null()) << c.name;
            EXPECT_EQ(s["state"], "idle") << c.name;
            EXPECT_EQ(s["playing"], false) << c.name;
        }
        EXPECT_EQ(s["order"].size(), static_cast<std::size_t>(c.entries - 1)) << c.name;
        EXPECT_EQ(s["position_seconds"], 42.0) << c.name << ": a removal does not reset the position";
    }
}

TEST_F(Radio, DuckAnnouncementReturnsToWhatTheMusicWasDoing) {
    struct Case {
        const char* name;
        std::function<void(RadioPlaybackManager&)> setup;
        const char* state_after;
    };
    // In the idle case there is no music to return to, and the state afterwards is "paused", not
    // "idle".
    const std::vector<Case> cases = {
        {"playing", [](auto& r) { r.load_playlist(1, "A", tracks(2), false); }, "playing"},
        {"paused", [](auto& r) { r.load_playlist(1, "A", tracks(2), false); r.pause(); }, "paused"},
        {"idle", [](auto& r) { r.stop(); }, "paused"},
    };
    for (const auto& c : cases) {
        c.setup(radio);
        // Brings the count above 0, so the 0 expected during the announcement must come from a
        // reset.
        radio.count_ended_track();
        const auto before = state();
        radio.play_announcement({.id = 3, .description = "Pause eau"}, AnnouncementMode::duck, 9);
        auto s = state();
        EXPECT_EQ(last_cause(), "radio_play_announcement") << c.name;
        EXPECT_EQ(s["state"], "announcing") << c.name;
        EXPECT_EQ(s["current_announcement"], (ordered_json{{"id", 3}, {"description", "Pause eau"}, {"mode", "duck"}}))
            << c.name;
        EXPECT_EQ(s["tracks_since_announcement"], 0) << c.name;
        // `state` turns to "announcing" while `playing` keeps telling what the music did before,
        // so the two members may disagree during an announcement.
        EXPECT_EQ(s["playing"], before["playing"]) << c.name;
        EXPECT_EQ(s["index"], before["index"]) << c.name;

        radio.announcement_ended(10);
        s = state();
        EXPECT_EQ(last_cause(), "radio_announcement_ended") << c.name;
        EXPECT_EQ(s["state"], c.state_after) << c.name;
        EXPECT_TRUE(s["current_announcement"].is_null()) << c.name;
        EXPECT_EQ(s["current_track"], before["current_track"]) << c.name;
    }
}

TEST_F(Radio, WaitEndAnnouncementHoldsTheAdvanceUntilItEnds) {
    struct Case {
        const char* name;
        int entries;
        RepeatMode repeat;
        const char* cause;
        std::int64_t current_after;
        const char* state_after;
    };
    // The advance held back during the announcement follows the order like a finished track: on to
    // id 3, or "radio_ended" and a pause when id 2 was the last. Track repeat is the exception, as
    // it does not play id 2 again.
    const std::vector<Case> cases = {
        {"a next track", 3, RepeatMode::off, "radio_next_track", 3, "playing"},
        {"after the last track", 2, RepeatMode::off, "radio_ended", 2, "paused"},
        {"track repeat moves on anyway", 3, RepeatMode::track, "radio_next_track", 3, "playing"},
    };
    for (const auto& c : cases) {
        load(c.entries, c.repeat);
        radio.jump_to(1);
        // The last argument, true, asks for the advance to be held back until the announcement
        // ends.
        radio.play_announcement({.id = 1, .description = "Rappel"}, AnnouncementMode::wait_end, 1, true);
        EXPECT_EQ(current_id(), 2) << c.name << ": the finished track stays current";
        sent.clear();
        radio.announcement_ended(2);
        // The advance replaces the usual end message: one broadcast reports both, with the cause
        // of the advance and the stamp of the ending call.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(last_cause(), c.cause) << c.name;
        EXPECT_EQ(last()["client_ts"], 2) << c.name;
        EXPECT_EQ(current_id(), c.current_after) << c.name;
        EXPECT_EQ(state()["state"], c.state_after) << c.name;
        EXPECT_TRUE(state()["current_announcement"].is_null()) << c.name;

        // The flag was used up: a stray second end only settles the state.
        radio.announcement_ended();
        EXPECT_EQ(last_cause(), "radio_announcement_ended") << c.name;
        EXPECT_EQ(current_id(), c.current_after) << c.name;
    }
}

TEST_F(Radio, ANewAnnouncementOrALoadReplacesTheDeferredAdvance) {
    const std::vector<std::pair<const char*, std::function<void(RadioPlaybackManager&)>>> cases = {
        {"duck over wait_end", [](auto& r) { r.play_announcement({.id = 2, .description = "B"}, AnnouncementMode::duck); }},
        {"load", [](auto& r) { r.load_playlist(1, "A", tracks(3), false); }},
        {"stop then load", [](auto& r) { r.stop(); r.load_playlist(1, "A", tracks(3), false); }},
    };
    for (const auto& [name, replace] : cases) {
        load(3);
        // Sets up a held-back advance at entry 1. If it outlived the replacement,
        // announcement_ended() would move to id 2 with the cause "radio_next_track".
        radio.play_announcement({.id = 1, .description = "A"}, AnnouncementMode::wait_end, std::nullopt, true);
        replace(radio);
        radio.announcement_ended();
        EXPECT_EQ(last_cause(), "radio_announcement_ended") << name;
        EXPECT_EQ(current_id(), 1) << name;
    }
}

TEST_F(Radio, PlayDuringAnAnnouncementLeavesTheAnnouncingState) {
    load(2);
    radio.pause();
    radio.play_announcement({.id = 1, .description = "A"}, AnnouncementMode::duck);
    // play() changes the state at once but does not end the announcement, so its data stays in the
    // snapshot until something else clears it.
    radio.play();
    EXPECT_EQ(state()["state"], "playing");
    EXPECT_FALSE(state()["current_announcement"].is_null());
}

// Negative reports are raised to 0 just like negative seeks, but unlike a seek they send no
// message.
TEST_F(Radio, ReportedPositionsAreStoredSilently) {
    load(1);
    radio.report_position(17.25);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(state()["position_seconds"], 17.25);
    radio.report_position(-2);
    EXPECT_EQ(state()["position_seconds"], 0.0);
}

// The call returns the count including the track just added, and it works without a loaded
// playlist.
TEST_F(Radio, EndedTracksAreCountedSilently) {
    EXPECT_EQ(radio.count_ended_track(), 1);
    EXPECT_EQ(radio.count_ended_track(), 2);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(state()["tracks_since_announcement"], 2);
}

}  // namespace
}  // namespace zorvel::radio::testing
