// The members the pages' protocol.ts declares are checked (by a Vitest test) against the file this test
// keeps: one full example of each state and entry as the service's writers produce it today.
#include "live/playback_json.hpp"
#include "radio/radio_json.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zorvel {
namespace {

using nlohmann::ordered_json;

// Every optional member present, so that every member is written.
live::VideoEntry video() {
    return {.id = 7, .title = "Cardio 45", .duration_seconds = 2700.0, .program = "Cardio",
            .thumbnail_url = "7.jpg"};
}

live::BackgroundEntry background() { return {.id = 3, .title = "Plage", .is_image = true}; }

live::AudioTrackEntry audio_track() {
    // The background is filled in as well, so that the members of the nested object are written
    // too.
    return {.id = 12, .number = 2, .title = "Échauffement", .duration_seconds = 180.0,
            .playlist_background = live::PlaylistTrackBackground{.id = 4, .title = "Forêt", .is_image = false}};
}

live::AudioCourseEntry audio_course() {
    return {.id = 5, .title = "Zen du matin", .program = "Yoga", .background_id = 3};
}

live::CinemaState cinema_state() {
    // This combination is made up for coverage, not taken from playback: a current video, a
    // background, a course and both waits are set at once, although loading a video clears the
    // course and the background. A new optional member has to be given a value here, or its
    // written form is not covered.
    return {.state = live::CinemaStateName::coach_mode,
            .current_video = video(),
            .position_seconds = 12.5,
            .volume = 80,
            .speed = 1.25,
            .playlist_id = 2,
            .playlist_name = "Matin",
            .playlist_items = std::vector{video()},
            .playlist_index = 0,
            .playlist_waiting_remaining = 4.0,
            .current_background = background(),
            .current_audio_course = audio_course(),
            .audio_tracks = std::vector{audio_track()},
            .audio_track_index = 0,
            .audio_playing = true,
            .audio_position_seconds = 30.0,
            .audio_chain_mode = live::AudioChainMode::timer,
            .audio_chain_timer_seconds = 20,
            .audio_chain_wait_remaining = 6.0};
}

radio::RadioTrackEntry radio_track() {
    return {.id = 21, .title = "Lumière", .artist = "Nina", .album = "Aube", .duration_seconds = 201.5,
            .cover_url = "/radio/tracks/21/cover"};
}

radio::AnnouncementEntry announcement() {
    return {.id = 2, .description = "Hydratez-vous", .mode = radio::AnnouncementMode::duck};
}

radio::RadioState radio_state() {
    // The order holds one track, so index 0 and the current track agree. An announcement is set
    // together with the track because both are optional parts of the state.
    return {.state = radio::RadioStateName::announcing,
            .playlist_id = 9,
            .playlist_name = "Ambiance",
            .order = {radio_track()},
            .index = 0,
            .current_track = radio_track(),
            .position_seconds = 40.0,
            .duration_seconds = 201.5,
            .volume = 70,
            .shuffle = true,
            .repeat = radio::RepeatMode::playlist,
            .playing = true,
            .crossfade_seconds = 6,
            .current_announcement = announcement(),
            .tracks_since_announcement = 3};
}

/// Named as protocol.ts names the interfaces.
std::string written_members() {
    // ordered_json keeps the members in the order of insertion, so the same code gives the same
    // text on each run and the result can be compared as text.
    const ordered_json written = {
        {"VideoEntry", live::to_json(video())},
        {"BackgroundEntry", live::to_json(background())},
        {"AudioTrackEntry", live::to_json(audio_track())},
        {"AudioCourse", live::to_json(audio_course())},
        {"CinemaState", live::to_json(cinema_state())},
        {"RadioTrackEntry", radio::to_json(radio_track())},
        {"RadioAnnouncement", radio::to_json(announcement())},
        {"RadioState", radio::to_json(radio_state())},
    };
    // The indentation and the final newline are part of the comparison, so a file reformatted by
    // an editor no longer matches.
    return written.dump(2) + "\n";
}

TEST(ServiceMembers, TheFileThePagesTestsReadIsWhatTheWritersProduce) {
    const std::string path = ZORVEL_SERVICE_MEMBERS_FILE;
    const auto written = written_members();
    // Only the exact value "1" rewrites the file. The update happens before the check, so the same
    // run then reads back what it has just written.
    if (const char* update = std::getenv("ZORVEL_UPDATE_SERVICE_MEMBERS"); update && std::string(update) == "1") {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading below. Binary mode on both sides prevents
        // newline translation, which would make the bytes differ on some platforms.
        std::ofstream(path, std::ios::binary) << written;
    }
    std::ifstream file(path, std::ios::binary);
    // A missing file stops the test here with its path, instead of being reported as a difference
    // from empty text.
    ASSERT_TRUE(file) << path;
    std::stringstream kept;
    kept << file.rdbuf();
    EXPECT_EQ(kept.str(), written) << path
                                   << " is out of date: run this test with ZORVEL_UPDATE_SERVICE_MEMBERS=1, then "
                                      "make protocol.ts say the same";
}

}  // namespace
}  // namespace zorvel
