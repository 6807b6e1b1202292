// Names derived from given file names: disk names, titles, programs, releases, renames.
#include "media/file_names.hpp"
#include "media/utf8_text.hpp"
#include "media/video_rename.hpp"

#include <gtest/gtest.h>

using namespace zorvel::media;

TEST(FileNames, CleaningKeepsLettersDigitsDotsUnderscoresAndHyphens) {
    struct Case {
        const char* given;
        const char* clean;
        const char* stem;
    };
    // Slashes are removed, not treated as folders: "../../etc/passwd" becomes "....etcpasswd", and
    // its stem ends before the last dot, which leaves "...". Letters and digits of any script
    // stay, invalid UTF-8 bytes are dropped, and a name with nothing usable becomes empty, so
    // callers must expect that.
    const Case cases[] = {
        {"TALVO-101_Intro.MKV", "TALVO-101_Intro.MKV", "TALVO-101_Intro"},
        {"Ma vidéo (finale).mp4", "Mavidéofinale.mp4", "Mavidéofinale"},
        {"../../etc/passwd", "....etcpasswd", "..."},
        {"a/b\\c:d*e?.mov", "abcde.mov", "abcde"},
        {"Ωμέγα 日本 ١٢.avi", "Ωμέγα日本١٢.avi", "Ωμέγα日本١٢"},
        {"$(rm -rf ~).mp4", "rm-rf.mp4", "rm-rf"},
        {"()[]{}!", "", ""},
        {"bad\xff\xfe.mp4", "bad.mp4", "bad"},
        {".hidden", ".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_file_name(c.given), c.clean) << c.given;
        EXPECT_EQ(clean_file_stem(c.given), c.stem) << c.given;
    }
}

TEST(FileNames, VeryLongNamesAreShortenedWithoutCuttingACharacterAndKeepTheirExtension) {
    std::string name;
    for (int i = 0; i < 150; ++i) name += "é";  // 300 bytes
    // The input is 304 bytes. With 4 kept for ".mp4", at most 196 remain, or 98 whole two-byte
    // letters; a cut at an odd byte would split one.
    const auto clean = clean_file_name(name + ".mp4");
    EXPECT_LE(clean.size(), 200u);
    EXPECT_TRUE(clean.ends_with("é.mp4")) << clean;
}

TEST(FileNames, Extensions) {
    EXPECT_EQ(lower_extension("Clip.MP4"), ".mp4");
    EXPECT_EQ(lower_extension("archive.tar.GZ"), ".gz");
    EXPECT_EQ(lower_extension("noext"), "");
    // A leading dot alone starts no extension, and neither does a final dot or a dot in a folder
    // name.
    EXPECT_EQ(lower_extension(".bashrc"), "");
    EXPECT_EQ(lower_extension("name."), "");
    EXPECT_EQ(lower_extension("dir.d/file"), "");
    EXPECT_EQ(strip_extension("cours.mp4"), "cours");
    EXPECT_EQ(strip_extension("a.b/c"), "a.b/c");
}

TEST(FileNames, TitleProgramAndReleaseFromTheGivenName) {
    struct Case {
        const char* name;
        const char* title;
        std::optional<std::string> program;
        std::optional<std::string> release;
    };
    // Underscores and hyphens become spaces, and the title is not trimmed, as " Yoga " shows. A
    // release is a run of at most three digits standing alone, so "talvo101", "1234" and "é12"
    // give none. Programs match in any case and come back in their fixed spelling.
    const Case cases[] = {
        {"TALVO-101_Intro.MKV", "TALVO 101 Intro", "TALVO", "101"},
        {"talvo101 hills.mp4", "talvo101 hills", "TALVO", std::nullopt},
        {"Brisko & Mirel 55.mp4", "Brisko & Mirel 55", "Brisko", "55"},
        {"the mirel 7.mp4", "the mirel 7", "The Mirel", "7"},
        {"Cours 1234 puis 12.mp4", "Cours 1234 puis 12", std::nullopt, "12"},
        {"dir/sub/_Yoga-.mov", " Yoga ", std::nullopt, std::nullopt},
        {"Séance é12.mp4", "Séance é12", std::nullopt, std::nullopt},
        {"x_12.mp4", "x 12", std::nullopt, "12"},
        {"noext", "noext", std::nullopt, std::nullopt},
        {"007.mp4", "007", std::nullopt, "007"},
    };
    for (const auto& c : cases) {
        const auto title = derive_title(c.name);
        EXPECT_EQ(title, c.title) << c.name;
        // Both guesses work on the derived title, where "x_12" has already become "x 12" and its
        // number stands alone.
        EXPECT_EQ(guess_program(title), c.program) << c.name;
        EXPECT_EQ(guess_release(title), c.release) << c.name;
    }
}

TEST(FileNames, RenamedVideoKeepsItsIdAndFollowsTheTitle) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string fresh = "ffffffffffffffffffffffffffffffff";
    struct Case {
        std::string current;
        std::string title;
        std::string expected;
    };
    // An id counts only with its full 32 digits after "video_"; with 31, or with no such prefix,
    // the fresh one is used. The title is trimmed and each inner space becomes an underscore, so
    // two spaces give two. A title with nothing usable falls back to "video", and the extension
    // keeps its case.
    const Case cases[] = {
        {"/v/video_" + id + "_Old.mp4", "Nouveau titre", "video_" + id + "_Nouveau_titre.mp4"},
        {"/v/video_" + id + "_Old.MKV", "  Élan  final ", "video_" + id + "_Élan__final.MKV"},
        {"/v/clip.mp4", "Yoga", "video_" + fresh + "_Yoga.mp4"},
        {"/v/video_" + id.substr(1) + "_x.mp4", "Yoga", "video_" + fresh + "_Yoga.mp4"},
        {"/v/video_" + id + "_Old.mp4", "?!...", "video_" + id + "_video.mp4"},
        {"/v/video_" + id + "_Old.mp4", "../../x", "video_" + id + "_x.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(video_name_for_title(c.current, c.title, fresh), c.expected) << c.current << " / " << c.title;
    }
}

TEST(FileNames, CaseFoldingForSortingCoversEveryScript) {
    // Accented and Greek letters must fold too, which a byte-wise ASCII lowering would leave
    // unchanged.
    EXPECT_EQ(fold_case("ÉLAN Brisko"), "élan brisko");
    EXPECT_EQ(fold_case("ΩΜΕΓΑ"), "ωμεγα");
}
