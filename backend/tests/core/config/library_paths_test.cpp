// Whether a stored path lies in its library folder: links resolved, missing files judged by
// their text, relative paths and the folder itself never inside.
#include "core/config/library_paths.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

using namespace zorvel;
namespace fs = std::filesystem;

TEST(LibraryPaths, OnlyWhatLiesBelowTheFolderOnceLinksAreResolved) {
    test::TempDir dir("zorvel-library-paths");
    const auto library = dir / "library";
    const auto outside = dir / "outside";
    fs::create_directories(library / "sub");
    fs::create_directories(outside);
    test::write_file(library / "a.mp3", "a");
    test::write_file(outside / "secret", "s");
    // Two links lead out of the library and the third leads to it from outside, so the text of a
    // path and its real place disagree in both directions.
    fs::create_symlink(outside / "secret", library / "link.mp3");
    fs::create_directory_symlink(outside, library / "dirlink");
    fs::create_directory_symlink(library, dir / "library-alias");

    struct Case {
        fs::path file;
        fs::path folder;
        bool inside;
    };
    // A "-twin" folder shares the library's text as a prefix but is a sibling, so comparing plain
    // strings would wrongly accept it. For "missing/../../outside/secret" the first ".." cancels
    // the missing folder and the second leaves the library. "dirlink/missing" does not exist, but
    // its parent is a link that does, and that alone puts it outside.
    const Case cases[] = {
        {library / "a.mp3", library, true},
        {library / "missing.mp3", library, true},
        {library / "sub/../a.mp3", library, true},
        {library / "a.mp3", fs::path(library.string() + "/"), true},
        {library / "a.mp3", dir / "library-alias", true},
        {dir / "library-alias/a.mp3", library, true},
        {library, library, false},
        {library / "link.mp3", library, false},
        {library / "dirlink/secret", library, false},
        {library / "dirlink/missing", library, false},
        {library / "../outside/secret", library, false},
        {library / "missing/../../outside/secret", library, false},
        {fs::path(library.string() + "-twin/a.mp3"), library, false},
        {"/etc/shadow", library, false},
        {"library/a.mp3", library, false},
        {"", library, false},
    };
    for (const auto& c : cases) EXPECT_EQ(config::is_inside_folder(c.file, c.folder), c.inside) << c.file << " in " << c.folder;

    // A path inside the folder comes back as a path, one outside as nullopt, so callers must test
    // the result before opening anything.
    EXPECT_EQ(config::library_file((library / "a.mp3").string(), library, "test 1"), library / "a.mp3");
    EXPECT_EQ(config::library_file("/etc/shadow", library, "test 2"), std::nullopt);
}

TEST(LibraryPaths, ShortenedKeepsTheEndAndWholeCharacters) {
    EXPECT_EQ(config::shortened("/etc/shadow"), "/etc/shadow");
    // The limit counts characters, not bytes, and includes the ellipsis: 1 for "…", 1 for "é" and
    // 12 for "/fichier.mp3" make 14, though the result takes 17 bytes in UTF-8.
    const auto cut = config::shortened(std::string(100, 'x') + "é/fichier.mp3", 14);
    EXPECT_EQ(cut, "…é/fichier.mp3");
}
