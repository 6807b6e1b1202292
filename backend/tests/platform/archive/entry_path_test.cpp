/*
 * Runs stored archive names through the path cleaner and the metadata check, using string tables
 * and no archive on disk.
 */
#include "platform/archive/entry_path.hpp"

#include <gtest/gtest.h>

namespace za = zorvel::archive;

TEST(ArchiveEntryPath, NamesNeverLeaveTheFolder) {
    struct Case {
        const char* stored;
        const char* safe;
    };
    // Unsafe pieces are dropped, not resolved: "a/../../b/x.mp3" keeps its "a" and becomes
    // "a/b/x.mp3". A name with nothing left, such as "..", gives an empty path.
    const Case cases[] = {
        {"01 - Warm up.mp3", "01 - Warm up.mp3"},
        {"course/cd1/02.mp3", "course/cd1/02.mp3"},
        {"../../x.mp3", "x.mp3"},
        {"a/../../b/x.mp3", "a/b/x.mp3"},
        {"/etc/passwd", "etc/passwd"},
        {"C:\\Music\\a.mp3", "Music/a.mp3"},
        {"c:../a.mp3", "a.mp3"},
        {"./a//b/./c.mp3", "a/b/c.mp3"},
        {"dir/", "dir"},
        {"..", ""},
        {"/", ""},
        {"", ""},
        {"Cours d'été/Élan.mp3", "Cours d'été/Élan.mp3"},
    };
    for (const Case& c : cases) {
        const auto safe = za::safe_relative_path(c.stored);
        EXPECT_EQ(safe.generic_string(), c.safe) << c.stored;
        EXPECT_FALSE(safe.is_absolute()) << c.stored;
    }
}

TEST(ArchiveEntryPath, MacMetadataIsRecognised) {
    // A __MACOSX top folder or a file name starting with "._" is enough; a merely hidden folder is
    // not.
    EXPECT_TRUE(za::is_metadata_companion("__MACOSX/course/01.mp3"));
    EXPECT_TRUE(za::is_metadata_companion("course/._01.mp3"));
    EXPECT_TRUE(za::is_metadata_companion("._01.mp3"));
    EXPECT_FALSE(za::is_metadata_companion("course/01.mp3"));
    EXPECT_FALSE(za::is_metadata_companion("course/.hidden/01.mp3"));
}
