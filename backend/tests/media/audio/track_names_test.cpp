/*
 * Checks what is read from the names of audio files and folders: a track's number and title, a
 * course's title, and the order in which tracks are played. The order builds on the numbers found
 * in the names, so a change to the parsing can also move tracks.
 */
#include "media/audio/course_importer.hpp"
#include "media/audio/track_names.hpp"

#include <gtest/gtest.h>

using namespace zorvel::media;

TEST(TrackNames, NumberAndTitleFromTheFileName) {
    struct Case {
        const char* file;
        std::optional<int> number;
        const char* title;
    };
    // A number has at most three digits, so "1234 Song" and "0001234" have none and keep their
    // digits in the title. When nothing follows the number, as in "track12" or "007", the whole
    // stem is the title. Folders are dropped first, so the 1 of "cd1/" is not taken.
    const Case cases[] = {
        {"01 - Warm Up.mp3", 1, "Warm Up"},
        {"Track 05_Hills.mp3", 5, "Hills"},
        {"track12.mp3", 12, "track12"},
        {"007.mp3", 7, "007"},
        {"1234 Song.mp3", std::nullopt, "1234 Song"},
        {"Intro_Final.mp3", std::nullopt, "Intro Final"},
        {"2_Cardio.mp3", 2, "Cardio"},
        {"Cooldown.mp3", std::nullopt, "Cooldown"},
        {"03 - Échauffement d'été.mp3", 3, "Échauffement d'été"},
        {"TRACK  9 . - _Étirements_finaux.MP3", 9, "Étirements finaux"},
        {"00 Intro.mp3", 0, "Intro"},
        {"0001234.mp3", std::nullopt, "0001234"},
        {"12.34.mp3", 12, "34"},
        {"trackless.mp3", std::nullopt, "trackless"},
        {"___.mp3", std::nullopt, ""},
        {"cd1/04 Sprint.mp3", 4, "Sprint"},
    };
    for (const Case& c : cases) {
        const auto [number, title] = parse_track_number_and_title(c.file);
        EXPECT_EQ(number, c.number) << c.file;
        EXPECT_EQ(title, c.title) << c.file;
    }
}

TEST(TrackNames, CourseTitleOfADroppedFolder) {
    EXPECT_EQ(course_title_from_folder("le_cours-du-lundi"), "le cours du lundi");
    EXPECT_EQ(course_title_from_folder("_"), "Cours importé");
    EXPECT_EQ(course_title_from_folder(" TALVO 101 "), "TALVO 101");
}

TEST(TrackNames, NumberedTracksComeFirstThenByName) {
    // Each entry is a file and the name to sort by; the one-letter files only identify the entries
    // in the result. Numbers 1, 2, 2 and 10 come first, then "Aa" before "Bonus".
    const auto sorted = sorted_tracks({{"a", "Bonus.mp3"},
                                       {"b", "02 - B.mp3"},
                                       {"c", "01 - A.mp3"},
                                       {"d", "Aa.mp3"},
                                       {"e", "10 - J.mp3"},
                                       {"f", "02 - B.mp3"}});
    std::vector<std::string> files;
    for (const auto& t : sorted) files.push_back(t.file.string());
    // Equal names keep the order in which they were given.
    EXPECT_EQ(files, (std::vector<std::string>{"c", "b", "f", "e", "d", "a"}));
}
