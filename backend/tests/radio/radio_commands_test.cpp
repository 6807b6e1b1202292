/*
 * Checks radio commands by their effects: the broadcast message, the state snapshot, the log lines
 * and the activity records. The usual path is to insert rows with the fixture's helpers, load a
 * playlist by command, clear the gathered messages and send the command under test, so that what
 * is in `sent` afterwards is its own doing. Tables of cases run against one radio without a reset,
 * so a case can depend on the state the previous one left. Commands that must have no effect are
 * checked by comparing snapshots taken before and after. Where a result depends on chance, the
 * random source is replaced by a fixed answer or the order is left out of the comparison.
 */
#include "radio_commands_fixture.hpp"

#include "radio/radio_tracks.hpp"

#include <algorithm>
#include <stdexcept>

namespace zorvel::radio::testing {
namespace {

TEST_F(RadioCommands, TrackEntriesComeFromTheRows) {
    const auto with_cover = add_track("Avec", "covers/c1.jpg", 201.5, "Nina");
    const auto bare = add_track("Sans", std::nullopt, std::nullopt, std::nullopt);
    // An empty cover path is a different case from NULL, yet it must give no cover URL either.
    const auto empty_cover = add_track("Vide", "", 12.0);
    const auto entry = [&](std::int64_t id) { return find_track_entry(*session, id); };

    // Comparing the dumped text also checks the order of the keys and how the numbers are written.
    EXPECT_EQ(to_json(*entry(with_cover)).dump(),
              ordered_json({{"id", with_cover}, {"title", "Avec"}, {"artist", "Nina"}, {"album", nullptr},
                            {"duration_seconds", 201.5},
                            {"cover_url", "/radio/tracks/" + std::to_string(with_cover) + "/cover"}})
                  .dump());
    EXPECT_FALSE(entry(bare)->artist);
    EXPECT_FALSE(entry(bare)->duration_seconds);
    EXPECT_FALSE(entry(bare)->cover_url);
    EXPECT_FALSE(entry(empty_cover)->cover_url);
    // An unknown id gives no entry rather than an error.
    EXPECT_FALSE(entry(9999));
}

TEST_F(RadioCommands, LoadPlaylistTakesItemsByPositionWithoutMissingTracks) {
    const auto t = add_tracks(5);
    // Positions out of insertion order, two equal positions, and a track deleted afterwards.
    const auto id = add_playlist("Matin", {{t[0], 3}, {t[1], 1}, {t[2], 2}, {t[3], 2}, {t[4], 0}});
    // This removes one of the two entries at position 2, so the expected order does not depend on
    // how equal positions are sorted.
    delete_track(t[2]);
    send("load_radio_playlist", {{"playlist_id", id}}, ordered_json(77));

    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(last_cause(), "radio_load_playlist");
    EXPECT_EQ(sent.back()["client_ts"], 77);
    // By position the items are t[4] at 0, t[1] at 1, t[3] at 2 and t[0] at 3, with the deleted
    // t[2] left out.
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{t[4], t[1], t[3], t[0]}));
    const auto s = state();
    EXPECT_EQ(s["playlist_id"], id);
    EXPECT_EQ(s["playlist_name"], "Matin");
    // No repeat mode was asked for: loading a playlist sets it.
    EXPECT_EQ(s["repeat"], "playlist");
    EXPECT_EQ(s["state"], "playing");
    EXPECT_EQ(activities(), (std::vector<std::pair<std::string, std::string>>{{"radio_playlist_started", "Matin"}}));
}

TEST_F(RadioCommands, LoadPlaylistShuffleParameter) {
    const auto t = add_tracks(6);
    std::vector<std::pair<std::int64_t, int>> items;
    for (int i = 0; i < 6; ++i) items.emplace_back(t[i], i);
    const auto id = add_playlist("Cardio", items);
    // With 0 at every draw, T1 to T6 come out as T2, T3, T4, T5, T6, T1, which is what `mixed`
    // holds.
    random = [](std::size_t) { return std::size_t{0}; };  // a shuffle moves the first entry to the end
    const std::vector<std::int64_t> plain(t.begin(), t.end());
    std::vector<std::int64_t> mixed(plain.begin() + 1, plain.end());
    mixed.push_back(plain.front());

    struct Case {
        const char* name;
        // Leaving the key out and sending it as null are separate cases, so the value is an
        // optional around a JSON value that may itself be null.
        std::optional<ordered_json> shuffle;  // absent when empty
        bool flag_after;
    };
    // Runs in sequence: each case starts from the flag the previous one left.
    const std::vector<Case> cases = {
        {"absent keeps the initial off", std::nullopt, false},
        {"true switches on", ordered_json(true), true},
        {"absent keeps it on", std::nullopt, true},
        {"null keeps it on", ordered_json(nullptr), true},
        {"false switches off", ordered_json(false), false},
        {"absent keeps it off", std::nullopt, false},
        {"a non-empty text is true", ordered_json("oui"), true},
        {"0 is false", ordered_json(0), false},
        {"1 is true", ordered_json(1), true},
        {"an empty list is false", ordered_json::array(), false},
    };
    for (const auto& c : cases) {
        ordered_json params = {{"playlist_id", id}};
        if (c.shuffle) params["shuffle"] = *c.shuffle;
        send("load_radio_playlist", params);
        EXPECT_EQ(state()["shuffle"], c.flag_after) << c.name;
        // Each load starts again from the playlist's own order. A shuffle on top of the previous
        // one would move T2 to the end too and no longer match `mixed`.
        EXPECT_EQ(order_ids(), c.flag_after ? mixed : plain) << c.name;
    }
}

TEST_F(RadioCommands, AnEmptyPlaylistIsLoadedIdle) {
    const auto t = add_tracks(1);
    const auto id = add_playlist("Fantôme", {{t[0], 0}});
    // The only track goes, so the playlist still exists but has nothing to play.
    delete_track(t[0]);
    send("load_radio_playlist", {{"playlist_id", id}});
    EXPECT_EQ(last_cause(), "radio_load_playlist");
    EXPECT_EQ(state()["state"], "idle");
    EXPECT_EQ(state()["playlist_name"], "Fantôme");
    // The start is recorded although nothing plays.
    EXPECT_EQ(activities().size(), 1u);
}

TEST_F(RadioCommands, MissingRecordsAreLoggedAndChangeNothing) {
    const auto t = add_tracks(2);
    // Something has to be loaded first, or a command that wrongly cleared or changed the radio
    // could pass unnoticed.
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}, {t[1], 1}})}});
    sent.clear();
    const auto before = state();
    const auto activity_count = activities().size();
    struct Case {
        std::string command;
        ordered_json params;
        std::string warning;
    };
    // The warnings are compared word for word. A parameter left out is shown as null and a text id
    // without its quotes. No announcement was added, so there is none to play, and `load` with a
    // video id is as unknown here as an invented command.
    const std::vector<Case> cases = {
        {"load_radio_playlist", {{"playlist_id", 424242}},
         "Commande load_radio_playlist : playlist radio 424242 introuvable"},
        {"load_radio_playlist", ordered_json::object(), "Commande load_radio_playlist : playlist radio null introuvable"},
        {"load_radio_playlist", {{"playlist_id", "abc"}}, "Commande load_radio_playlist : playlist radio abc introuvable"},
        {"radio_add_to_queue", {{"track_id", 999}}, "Commande radio_add_to_queue : morceau 999 introuvable"},
        {"radio_add_to_queue", ordered_json::object(), "Commande radio_add_to_queue : morceau null introuvable"},
        {"radio_play_next", {{"track_id", 999}}, "Commande radio_play_next : morceau 999 introuvable"},
        {"radio_play_announcement", ordered_json::object(), "Commande radio_play_announcement : aucun rappel disponible"},
        {"radio_fly", ordered_json::object(), "Commande radio WebSocket inconnue reçue : radio_fly"},
        {"load", {{"video_id", 1}}, "Commande radio WebSocket inconnue reçue : load"},
    };
    for (const auto& c : cases) {
        const auto warned = warnings().size();
        send(c.command, c.params, ordered_json(5));
        // Exactly one warning per command: neither silence nor a second line is accepted.
        ASSERT_EQ(warnings().size(), warned + 1) << c.command;
        EXPECT_EQ(warnings().back(), c.warning);
    }
    // Checked once for all the cases, as one stray message or change in any of them would still
    // show here.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(activities().size(), activity_count);
}

TEST_F(RadioCommands, ShuffleAllLoadsTheWholeLibrary) {
    send("radio_shuffle_all", nullptr);  // null params count as none
    // An empty library leads to an information line and nothing else: no message and no activity
    // record.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"Commande radio_shuffle_all : bibliothèque radio vide"}));
    EXPECT_TRUE(activities().empty());

    const auto t = add_tracks(3);
    send("radio_shuffle_all", {}, ordered_json(3));
    EXPECT_EQ(last_cause(), "radio_load_playlist");
    EXPECT_EQ(sent.back()["client_ts"], 3);
    const auto s = state();
    // The queue is the whole library and not a stored playlist, so it has a name but no id.
    EXPECT_TRUE(s["playlist_id"].is_null());
    EXPECT_EQ(s["playlist_name"], "Toute la bibliothèque");
    EXPECT_EQ(s["shuffle"], true);
    EXPECT_EQ(s["repeat"], "playlist");
    // The shuffled order is not the point here. Ids rise in insertion order, so the sorted queue
    // must equal `t`, with no track missing or doubled.
    auto ids = order_ids();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, t);
    EXPECT_EQ(activities(),
              (std::vector<std::pair<std::string, std::string>>{{"radio_shuffle_all_started", "3 morceau(x)"}}));
}

TEST_F(RadioCommands, SimpleCommandsReachTheManager) {
    const auto t = add_tracks(4);
    // Shuffle is off so that an index matches the playlist position in the cases below.
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}, {t[1], 1}, {t[2], 2}, {t[3], 3}})},
                                 {"shuffle", false}});
    struct Case {
        std::string command;
        ordered_json params;
        std::string cause;
        std::function<void(const ordered_json&)> check;
    };
    // The order of the cases matters: "play" resumes what "pause" stopped, and the track end near
    // the bottom moves from index 0 to 1. Numbers are cut, not rounded: 1.9 gives index 1 and
    // "42.7" gives volume 42. A parameter left out takes a default: index 0, position 0, volume
    // 100, shuffle off, repeat off. The cause can differ from the command's name, as for a track
    // end, which is announced as "radio_next_track".
    const std::vector<Case> cases = {
        {"pause", {}, "radio_pause", [](const auto& s) { EXPECT_EQ(s["state"], "paused"); }},
        {"play", {}, "radio_play", [](const auto& s) { EXPECT_EQ(s["state"], "playing"); }},
        {"radio_next_track", {}, "radio_next_track", [](const auto& s) { EXPECT_EQ(s["index"], 1); }},
        {"radio_previous_track", {}, "radio_previous_track", [](const auto& s) { EXPECT_EQ(s["index"], 0); }},
        {"radio_jump_to_track", {{"index", 2}}, "radio_jump_to_track", [](const auto& s) { EXPECT_EQ(s["index"], 2); }},
        {"radio_jump_to_track", {{"index", 1.9}}, "radio_jump_to_track", [](const auto& s) { EXPECT_EQ(s["index"], 1); }},
        {"radio_jump_to_track", {{"index", "3"}}, "radio_jump_to_track", [](const auto& s) { EXPECT_EQ(s["index"], 3); }},
        {"radio_jump_to_track", {}, "radio_jump_to_track", [](const auto& s) { EXPECT_EQ(s["index"], 0); }},
        {"radio_seek", {{"position_seconds", 61.5}}, "radio_seek",
         [](const auto& s) { EXPECT_EQ(s["position_seconds"], 61.5); }},
        {"radio_seek", {}, "radio_seek", [](const auto& s) { EXPECT_EQ(s["position_seconds"], 0.0); }},
        {"volume", {{"volume", "42.7"}}, "radio_volume", [](const auto& s) { EXPECT_EQ(s["volume"], 42); }},
        {"volume", {}, "radio_volume", [](const auto& s) { EXPECT_EQ(s["volume"], 100); }},
        {"radio_set_shuffle", {{"on", 1}}, "radio_set_shuffle", [](const auto& s) { EXPECT_EQ(s["shuffle"], true); }},
        {"radio_set_shuffle", {}, "radio_set_shuffle", [](const auto& s) { EXPECT_EQ(s["shuffle"], false); }},
        {"radio_set_shuffle", {{"on", "x"}}, "radio_set_shuffle", [](const auto& s) { EXPECT_EQ(s["shuffle"], true); }},
        {"radio_set_shuffle", {{"on", ""}}, "radio_set_shuffle", [](const auto& s) { EXPECT_EQ(s["shuffle"], false); }},
        {"radio_set_repeat", {{"mode", "track"}}, "radio_set_repeat", [](const auto& s) { EXPECT_EQ(s["repeat"], "track"); }},
        {"radio_set_repeat", {}, "radio_set_repeat", [](const auto& s) { EXPECT_EQ(s["repeat"], "off"); }},
        {"radio_remove_from_queue", {{"index", 3}}, "radio_queue_changed",
         [](const auto& s) { EXPECT_EQ(s["order"].size(), 3u); }},
        {"radio_track_ended", {}, "radio_next_track", [](const auto& s) { EXPECT_EQ(s["index"], 1); }},
        {"stop", {}, "radio_stop", [](const auto& s) { EXPECT_EQ(s["state"], "idle"); }},
    };
    for (const auto& c : cases) {
        sent.clear();
        send(c.command, c.params, ordered_json(123));
        // One command gives one message, even when the value it sets was already in place.
        ASSERT_EQ(sent.size(), 1u) << c.command << " " << c.params.dump();
        EXPECT_EQ(last_cause(), c.cause) << c.command;
        EXPECT_EQ(sent.back()["client_ts"], 123) << c.command;
        // The checks are lambdas that do not know their case, so the trace names the command when
        // one of them fails.
        SCOPED_TRACE(c.command + " " + c.params.dump());
        c.check(state());
    }
    EXPECT_EQ(activities().size(), 1u) << "only the load is recorded, not the stop";
}

TEST_F(RadioCommands, ParametersThatCannotBeConvertedThrowAndChangeNothing) {
    const auto t = add_tracks(3);
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}, {t[1], 1}, {t[2], 2}})}});
    sent.clear();
    const auto before = state();
    // A null is an error here, while leaving the same parameter out is allowed and takes a
    // default. Text must be a whole number for an index, so "1.5" fails although the number 1.9 is
    // accepted. A boolean is no index, 1e300 does not fit an integer, and "nan" is refused as a
    // position.
    const std::vector<std::pair<std::string, ordered_json>> cases = {
        {"radio_jump_to_track", {{"index", nullptr}}},
        {"radio_jump_to_track", {{"index", "deux"}}},
        {"radio_jump_to_track", {{"index", "1.5"}}},
        {"radio_jump_to_track", {{"index", true}}},
        {"radio_jump_to_track", {{"index", ordered_json::array()}}},
        {"radio_jump_to_track", {{"index", 1e300}}},
        {"radio_seek", {{"position_seconds", nullptr}}},
        {"radio_seek", {{"position_seconds", "loin"}}},
        {"radio_seek", {{"position_seconds", "nan"}}},
        {"volume", {{"volume", nullptr}}},
        {"volume", {{"volume", ordered_json::object()}}},
        {"radio_remove_from_queue", {{"index", nullptr}}},
        {"report_position", {{"position_seconds", nullptr}}},
        {"report_position", {{"position_seconds", "12s"}}},
    };
    for (const auto& [command, params] : cases) {
        EXPECT_THROW(send(command, params), std::invalid_argument) << command << " " << params.dump();
    }
    try {
        // Sent again only to read the message, which names the parameter and shows the value. If
        // nothing were thrown, the loop above would already have failed on the same input.
        send("radio_jump_to_track", {{"index", nullptr}});
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Paramètre index invalide : null");
    }
    EXPECT_TRUE(sent.empty());
    // The conversion has to come before any change: a command that throws must not leave half of
    // its effect behind.
    EXPECT_EQ(state(), before);
}

TEST_F(RadioCommands, RemovalWithoutIndexDoesNothingAndOfTheCurrentEntryMovesOn) {
    const auto t = add_tracks(3);
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}, {t[1], 1}, {t[2], 2}})},
                                 {"shuffle", false}});
    send("radio_jump_to_track", {{"index", 1}});
    sent.clear();
    // Unlike a jump, a removal does not take a missing index as 0, which would drop the first
    // track.
    send("radio_remove_from_queue", {});
    EXPECT_TRUE(sent.empty());

    send("radio_remove_from_queue", {{"index", 1}});
    EXPECT_EQ(last_cause(), "radio_queue_changed");
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{t[0], t[2]}));
    // The index stays 1, which now names t[2], the entry after the removed one.
    EXPECT_EQ(current_id(), t[2]);
    send("radio_remove_from_queue", {{"index", 1}});
    EXPECT_EQ(current_id(), t[0]) << "the last entry removed: the one before becomes current";
}

TEST_F(RadioCommands, QueueAndPlayNextByTrackId) {
    const auto t = add_tracks(5);
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}, {t[1], 1}})}, {"shuffle", false}});
    send("radio_play_next", {{"track_id", t[2]}});
    send("radio_play_next", {{"track_id", t[3]}});
    send("radio_add_to_queue", {{"track_id", t[4]}});
    send("radio_add_to_queue", {{"track_id", t[2]}}, ordered_json(8));
    // Play next inserts right after the current track, so the later request comes first: t[0],
    // t[2], t[1] becomes t[0], t[3], t[2], t[1]. The two additions then go to the end, and t[2]
    // may be there twice.
    EXPECT_EQ(order_ids(), (std::vector<std::int64_t>{t[0], t[3], t[2], t[1], t[4], t[2]}));
    EXPECT_EQ(last_cause(), "radio_queue_changed");
    EXPECT_EQ(sent.back()["client_ts"], 8);
    EXPECT_EQ(state()["order"][1], to_json(*find_track_entry(*session, t[3])));
}

TEST_F(RadioCommands, AdditionsToAFullQueueAreRefusedWithAReasonForTheSender) {
    const auto t = add_tracks(2);
    // The queue is filled through the radio itself, without commands. The same track each time is
    // enough, since the limit counts entries and not distinct tracks.
    for (std::size_t i = 0; i < MAX_QUEUED_TRACKS; ++i) radio.add_to_queue(*find_track_entry(*session, t[0]));
    sent.clear();
    const auto before = state();
    for (const auto* command : {"radio_add_to_queue", "radio_play_next"}) {
        send(command, {{"track_id", t[1]}}, ordered_json(3));
        // Both commands share the limit, and both give the sender the same reason.
        EXPECT_EQ(refusal, std::optional<std::string>("radio_queue_full")) << command;
    }
    EXPECT_TRUE(sent.empty());
    // A refused addition leaves the queue as it was: no older entry is dropped to make room.
    EXPECT_EQ(state(), before);
    const auto lines = log.messages(spdlog::level::info);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Commande radio_add_to_queue refusée : la file d'attente de la radio est pleine (200 morceaux "
                        "ajoutés au plus)"),
              lines.end());
    // A missing track is still only a warning: nothing for the sender to learn.
    send("radio_add_to_queue", {{"track_id", 999}});
    // The queue is still full at this point, so this also shows that a missing track is not
    // answered with the full-queue reason.
    EXPECT_FALSE(refusal);
    // Removing one entry brings the queue just under the limit, so exactly one addition fits
    // again.
    send("radio_remove_from_queue", {{"index", 0}});
    send("radio_add_to_queue", {{"track_id", t[1]}});
    EXPECT_FALSE(refusal);
    EXPECT_EQ(order_ids().back(), t[1]);
}

TEST_F(RadioCommands, TrackEndsStartAWaitEndAnnouncementWhenARuleIsDue) {
    struct Rule {
        std::optional<std::int64_t> n_tracks;
        bool enabled;
        std::string type;
    };
    struct Case {
        const char* name;
        std::vector<Rule> rules;
        bool announcement_enabled;
        // An empty value means that no announcement may come during the whole case.
        std::optional<int> due_after;  // track ends before the first announcement, none when empty
    };
    const std::vector<Case> cases = {
        {"threshold 3", {{3, true, "every_n_tracks"}}, true, 3},
        {"thresholds 5 and 2: the smallest decides", {{5, true, "every_n_tracks"}, {2, true, "every_n_tracks"}}, true, 2},
        {"null threshold counts as 1", {{std::nullopt, true, "every_n_tracks"}}, true, 1},
        {"zero threshold counts as 1", {{0, true, "every_n_tracks"}}, true, 1},
        {"disabled rule", {{2, false, "every_n_tracks"}}, true, std::nullopt},
        {"rule of another type", {{2, true, "every_x_minutes"}}, true, std::nullopt},
        {"no enabled announcement", {{2, true, "every_n_tracks"}}, false, std::nullopt},
        {"no rule", {}, true, std::nullopt},
    };
    // Eight tracks leave room for the longest case: six ends move from T1 to T7 without reaching
    // the end of the playlist.
    const auto t = add_tracks(8);
    std::vector<std::pair<std::int64_t, int>> items;
    for (int i = 0; i < 8; ++i) items.emplace_back(t[i], i);
    const auto playlist = add_playlist("P", items);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Rules and announcements of the previous case would otherwise still count. The tracks
            // and the playlist are kept for all the cases.
            db::Session s(engine);
            s.execute("DELETE FROM radio_announcement_rules");
            s.execute("DELETE FROM radio_announcements");
            s.commit();
        }
        for (const auto& rule : c.rules) add_rule(rule.n_tracks, rule.enabled, rule.type);
        const auto announcement = add_announcement("Rappel", c.announcement_enabled);
        send("load_radio_playlist", {{"playlist_id", playlist}, {"shuffle", false}});
        // Start the count from an announcement, as after a manual one.
        radio.play_announcement({.id = 0, .description = "départ"}, AnnouncementMode::duck);
        // The count now stands at 0. Without this, a case would start from what the last one left,
        // for instance 6 after a case where nothing was due.
        radio.announcement_ended();

        const int ends = c.due_after.value_or(6);
        for (int i = 1; i <= ends; ++i) {
            sent.clear();
            send("radio_track_ended", {}, ordered_json(i));
            ASSERT_EQ(sent.size(), 1u);
            // Leaves with `sent` still holding the message of the end that was due, which the
            // checks after the loop read.
            if (c.due_after && i == *c.due_after) break;
            EXPECT_EQ(last_cause(), "radio_next_track") << "end " << i;
            EXPECT_EQ(state()["tracks_since_announcement"], i) << "the count goes on";
        }
        if (!c.due_after) continue;

        // The announcement plays alone; the finished track stays current until it ends.
        const auto finished = current_id();
        EXPECT_EQ(last_cause(), "radio_play_announcement");
        EXPECT_EQ(sent.back()["client_ts"], *c.due_after);
        EXPECT_EQ(state()["state"], "announcing");
        EXPECT_EQ(state()["current_announcement"],
                  (ordered_json{{"id", announcement}, {"description", "Rappel"}, {"mode", "wait_end"}}));
        EXPECT_EQ(state()["tracks_since_announcement"], 0);
        // With a threshold of 3, the first two ends move from T1 to T3. The third starts the
        // announcement instead of moving on, so T3, or t[2], is still current.
        EXPECT_EQ(finished, t[*c.due_after - 1]);

        send("announcement_ended", {}, ordered_json(50));
        EXPECT_EQ(last_cause(), "radio_next_track");
        EXPECT_EQ(sent.back()["client_ts"], 50);
        // The move that was held back happens now: with a threshold of 3, the radio goes on to
        // t[3].
        EXPECT_EQ(current_id(), t[*c.due_after]);
        EXPECT_EQ(state()["state"], "playing");
    }
}

TEST_F(RadioCommands, WaitEndAnnouncementUnderTrackRepeatMovesToTheNextEntry) {
    const auto t = add_tracks(3);
    // With a threshold of 1, each track end is due for an announcement.
    add_rule(1);
    add_announcement("Rappel");
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}, {t[1], 1}, {t[2], 2}})},
                                 {"shuffle", false}});
    send("radio_set_repeat", {{"mode", "track"}});
    send("radio_track_ended");
    EXPECT_EQ(last_cause(), "radio_play_announcement");
    send("announcement_ended");
    EXPECT_EQ(last_cause(), "radio_next_track");
    // The announcement's end goes to the next entry even though the mode repeats the track: t[1]
    // is current, not t[0] again.
    EXPECT_EQ(current_id(), t[1]);

    // Without a due announcement the same repeat mode restarts the track.
    {
        // Deleting the rule while the playlist runs is enough: rules are looked up again at a
        // track end.
        db::Session s(engine);
        s.execute("DELETE FROM radio_announcement_rules");
        s.commit();
    }
    send("radio_track_ended");
    EXPECT_EQ(last_cause(), "radio_restart_track");
    EXPECT_EQ(current_id(), t[1]);
}

TEST_F(RadioCommands, TrackEndsAreCountedEvenOnAnIdleRadio) {
    send("radio_track_ended");
    send("radio_track_ended");
    // With nothing loaded there is no track to move to and so no message, but the count still
    // rises.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(state()["tracks_since_announcement"], 2);
}

TEST_F(RadioCommands, ManualAnnouncements) {
    const auto first = add_announcement("Bienvenue");
    const auto disabled = add_announcement("Ancienne", false);
    const auto second = add_announcement("Hydratation");
    // Two of the three announcements are enabled, so the bound is 2 and the draw gives index 1:
    // "Hydratation". Counting the disabled one as well would not change this pick, but it would if
    // it came last.
    random = [](std::size_t bound) { return bound - 1; };  // the last candidate

    struct Case {
        const char* name;
        ordered_json params;
        // Empty when the command must play nothing and log a warning instead.
        std::optional<std::int64_t> played;
    };
    const std::vector<Case> cases = {
        {"by id", {{"announcement_id", first}}, first},
        {"disabled: nothing, no stand-in", {{"announcement_id", disabled}}, std::nullopt},
        {"missing: nothing", {{"announcement_id", 9999}}, std::nullopt},
        {"not an id: nothing", {{"announcement_id", "Bienvenue"}}, std::nullopt},
        {"absent: at random", ordered_json::object(), second},
        {"null: at random", {{"announcement_id", nullptr}}, second},
        {"0: at random", {{"announcement_id", 0}}, second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        const auto warned = warnings().size();
        send("radio_play_announcement", c.params, ordered_json(4));
        // An id that leads to no enabled announcement never falls back to a random one: nothing is
        // sent and one warning is logged.
        if (!c.played) {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(warnings().size(), warned + 1);
            EXPECT_EQ(warnings().back(), "Commande radio_play_announcement : aucun rappel disponible");
            continue;
        }
        // The announcement of an earlier case has not been ended, so this also shows that a manual
        // one may replace another that is still playing.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(last_cause(), "radio_play_announcement");
        EXPECT_EQ(sent.back()["client_ts"], 4);
        EXPECT_EQ(state()["current_announcement"]["id"], *c.played);
        EXPECT_EQ(state()["current_announcement"]["mode"], "duck");
        EXPECT_EQ(state()["current_announcement"]["description"], *c.played == first ? "Bienvenue" : "Hydratation");
    }
    EXPECT_TRUE(activities().empty()) << "announcements are not recorded";

    // A duck announcement does not hold the music: its end just settles the state.
    send("announcement_ended");
    EXPECT_EQ(last_cause(), "radio_announcement_ended");
    EXPECT_EQ(state()["state"], "paused");
}

TEST_F(RadioCommands, OnlyThePrimaryKioskOrANonKioskReportsThePosition) {
    const auto t = add_tracks(1);
    send("load_radio_playlist", {{"playlist_id", add_playlist("P", {{t[0], 0}})}});
    struct Case {
        const char* name;
        bool is_kiosk;
        bool is_primary;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"remote control", false, false, true},
        {"primary kiosk", true, true, true},
        {"mirror kiosk", true, false, false},
    };
    // Each case reports a new position, so an accepted report can be told from a dropped one: 11
    // and 12 are taken, then the mirror's 13 is dropped and the state stays at 12.
    double position = 10;
    for (const auto& c : cases) {
        sent.clear();
        const auto before = state()["position_seconds"];
        position += 1;
        send("report_position", {{"position_seconds", position}}, ordered_json(1), c.is_kiosk, c.is_primary);
        EXPECT_TRUE(sent.empty()) << c.name << ": reports are never broadcast directly";
        // For a dropped report the expected value is the position read just before it was sent.
        EXPECT_EQ(state()["position_seconds"], c.accepted ? ordered_json(position) : before) << c.name;
    }
    // A mirror kiosk's report is dropped before its parameters are even read.
    EXPECT_NO_THROW(send("report_position", {{"position_seconds", nullptr}}, std::nullopt, true, false));
}

}  // namespace
}  // namespace zorvel::radio::testing
