/*
 * Builds small archives in a temporary folder, damages some of them at byte level, and checks what
 * the reader lists, extracts or refuses. Opening already enforces the bounds, the unique names and
 * the agreement between headers, so most refusals are expected from open_file or open_memory,
 * before any extraction is asked for. Extraction adds its own rules: cleaned paths, no links, and
 * nothing left behind after a failure. Refusals are matched by reason and often by their French
 * message, so rewording a message breaks these tests.
 */
#include "platform/archive/zip_archive.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"
#include "platform/archive/archive_messages.hpp"
#include "platform/archive/entry_path.hpp"
#include "fixtures/zip_maker.hpp"

namespace fs = std::filesystem;
namespace za = zorvel::archive;
using zorvel::test::make_zip;
using zorvel::test::TempDir;
using zorvel::test::ZipItem;

namespace {

// Reads in binary mode so that archive bytes come back unchanged. A file that cannot be opened
// gives an empty string, which shows up as a failed comparison and not as an exception.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fs::path& file, const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the caller opens the file. An existing file is replaced, which lets a loop reuse one
    // name.
    std::ofstream(file, std::ios::binary) << content;
}

// Lists everything below the folder as relative paths, with "/" after a folder and "@" after a
// symbolic link, so one comparison covers names and kinds alike.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // The link test has to come first: is_directory() follows links, so a link to a folder
        // would otherwise be shown as a plain folder.
        out.push_back(fs::relative(e.path(), dir).generic_string() + (e.is_symlink() ? "@" : e.is_directory() ? "/" : ""));
    }
    // Directory iteration has no defined order; sorting makes the result comparable with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

// Overwrites the uncompressed size of every entry, in its local header and in the central
// directory, as a forger would.
void forge_sizes(const fs::path& archive, std::uint32_t size) {
    std::string bytes = slurp(archive);
    auto patch = [&](const char* signature, std::size_t offset) {
        // The search works on raw bytes, so the entry data must not contain the signature itself.
        // Resuming 4 bytes further steps over the one just found.
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
            std::memcpy(bytes.data() + at + offset, &size, 4);
        }
    };
    // The uncompressed size is 22 bytes into a local header and 24 bytes into a central record.
    // Both copies get the same value, so they still agree with each other and only the data can
    // give the lie away.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    spit(archive, bytes);
}

}  // namespace

TEST(ZipArchive, WhatIsNotAZipIsInvalid) {
    TempDir dir("zorvel-zip");
    make_zip(dir / "good.zip", {{.name = "a.mp3", .content = std::string(4000, 'a')}});
    const std::string good = slurp(dir / "good.zip");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The half file loses the index at its end. The last case keeps the local header and data
    // whole but is cut just where the central directory starts, so intact entries alone do not
    // make an archive.
    const Case cases[] = {
        {"empty", ""},
        {"text", "ceci n'est pas une archive"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no central directory", good.substr(0, good.find("PK\x01\x02"))},
    };
    for (const Case& c : cases) {
        spit(dir / "bad.zip", c.bytes);
        try {
            za::ZipArchive::open_file(dir / "bad.zip");
            ADD_FAILURE() << c.name << " opened";
        } catch (const za::ArchiveError& e) {
            EXPECT_EQ(e.reason(), za::ArchiveError::Reason::invalid) << c.name;
            EXPECT_STREQ(e.what(), "L'archive ZIP est invalide ou corrompue.") << c.name;
        }
        // The same bytes must also be refused when they come from memory.
        EXPECT_THROW(za::ZipArchive::open_memory(c.bytes), za::ArchiveError) << c.name;
    }
    // A missing file is reported through the same exception type, so callers need only one
    // handler.
    EXPECT_THROW(za::ZipArchive::open_file(dir / "missing.zip"), za::ArchiveError);
}

TEST(ZipArchive, ListsEntriesWithKindsAndSafePaths) {
    TempDir dir("zorvel-zip");
    make_zip(dir / "a.zip", {
                                {.name = "course/", .directory = true},
                                {.name = "course/01 - Warm up.mp3", .content = "one"},
                                {.name = "../../evil.mp3", .content = "two"},
                                {.name = "course/link.mp3", .content = "/etc/passwd", .symlink = true},
                            });
    // The string passed in is a temporary, so the archive must hold on to the bytes itself: the
    // reads below happen after the string is gone.
    const auto archive = za::ZipArchive::open_memory(slurp(dir / "a.zip"));
    const auto& e = archive.entries();
    // Entries keep the order in which they were added, and the folder and the link are listed too.
    // The indexes below rely on both.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, za::EntryKind::directory);
    EXPECT_EQ(e[1].kind, za::EntryKind::file);
    EXPECT_EQ(e[1].size, 3u);
    // The stored name is kept as it was; only safe_path is cleaned.
    EXPECT_EQ(e[2].name, "../../evil.mp3");
    EXPECT_EQ(e[2].safe_path, "evil.mp3");
    EXPECT_EQ(e[3].kind, za::EntryKind::link);
    // A fatal check, because the next line dereferences the result.
    ASSERT_NE(archive.find("course/01 - Warm up.mp3"), nullptr);
    EXPECT_EQ(archive.read(*archive.find("course/01 - Warm up.mp3"), 100), "one");
    // find() matches the whole stored name, not just its last part.
    EXPECT_EQ(archive.find("01 - Warm up.mp3"), nullptr);
    try {
        // The entry holds 3 bytes and the cap is 2: the read must throw, not return a shortened
        // text.
        archive.read(e[1], 2);
        ADD_FAILURE() << "read above the cap";
    } catch (const za::ArchiveError& error) {
        EXPECT_EQ(error.reason(), za::ArchiveError::Reason::too_large);
    }
}

TEST(ZipArchive, ExtractsOnlyRegularFilesInsideTheFolder) {
    TempDir dir("zorvel-zip");
    make_zip(dir / "a.zip", {
                                {.name = "course/", .directory = true},
                                {.name = "course/cd1/01.mp3", .content = "one"},
                                {.name = "../../02.mp3", .content = "two"},
                                {.name = "/tmp/03.mp3", .content = "three", .stored = true},
                                {.name = "course/link.mp3", .content = "/etc/passwd", .symlink = true},
                                {.name = "__MACOSX/course/._01.mp3", .content = "meta"},
                                {.name = "02.mp3", .content = "second two"},
                                {.name = "course\\cd1\\01.mp3", .content = "other one"},
                            });
    fs::create_directory(dir / "out");
    const auto archive = za::ZipArchive::open_file(dir / "a.zip");
    // The filter sees each entry's cleaned path. Refusing the companion file also keeps its
    // __MACOSX folder out of the tree below.
    const auto written = archive.extract_all(dir / "out", [](const za::Entry& e) {
        return !za::is_metadata_companion(e.safe_path);
    });
    // Two pairs meet once cleaned: "../../02.mp3" with "02.mp3", and "course\cd1\01.mp3" with
    // "course/cd1/01.mp3". The earlier entry keeps the plain name and the later one gets " (2)"
    // before its extension, so neither overwrites the other.
    EXPECT_EQ(tree(dir / "out"), (std::vector<std::string>{"02 (2).mp3", "02.mp3", "course/", "course/cd1/",
                                                           "course/cd1/01 (2).mp3", "course/cd1/01.mp3", "tmp/",
                                                           "tmp/03.mp3"}));
    // Of the 8 entries, the folder, the link and the companion file are not counted, which leaves
    // 5 written files.
    ASSERT_EQ(written.size(), 5u);
    // The returned paths include the output folder and begin with the first file of the archive.
    EXPECT_EQ(written[0], dir / "out/course/cd1/01.mp3");
    EXPECT_EQ(slurp(dir / "out/02.mp3"), "two");
    EXPECT_EQ(slurp(dir / "out/02 (2).mp3"), "second two");
    EXPECT_EQ(slurp(dir / "out/course/cd1/01 (2).mp3"), "other one");
    EXPECT_EQ(slurp(dir / "out/tmp/03.mp3"), "three");
    EXPECT_FALSE(fs::exists(dir / "02.mp3"));
}

TEST(ZipArchive, BombsAreRefusedBeforeAnythingIsWritten) {
    TempDir dir("zorvel-zip");
    std::vector<ZipItem> many;
    for (int i = 0; i < 12; ++i) {
        many.push_back({.name = "f" + std::to_string(i) + ".mp3", .content = "x"});
    }
    make_zip(dir / "many.zip", many);
    // 4 MiB of zeros deflate to a tiny fraction of that, which trips the ratio check under the
    // default limits.
    make_zip(dir / "zeros.zip", {{.name = "zeros.mp3", .content = std::string(4 << 20, '\0')}});
    make_zip(dir / "small.zip", {{.name = "spaces.txt", .content = std::string(100000, ' ')}});
    // Stored entries do not shrink, so the ratio check has no say and the total of 3000 + 3000 =
    // 6000 bytes decides alone.
    make_zip(dir / "big.zip", {{.name = "a.mp3", .content = std::string(3000, 'a'), .stored = true},
                               {.name = "b.mp3", .content = std::string(3000, 'b'), .stored = true}});
    struct Case {
        const char* archive;
        za::Limits limits;
        za::ArchiveError::Reason reason;
        const char* message_part;
    };
    const Case cases[] = {
        {"many.zip", {.max_entries = 10}, za::ArchiveError::Reason::too_many_entries, "trop d'entrées (12, maximum 10)"},
        {"zeros.zip", {}, za::ArchiveError::Reason::suspicious_ratio, "« zeros.mp3 »"},
        {"big.zip", {.max_total_bytes = 5000}, za::ArchiveError::Reason::too_large, "trop volumineuse"},
    };
    for (const Case& c : cases) {
        try {
            // Only opening is attempted: the refusal must come from the listed counts and sizes,
            // with no extraction started.
            za::ZipArchive::open_file(dir / c.archive, c.limits);
            ADD_FAILURE() << c.archive << " opened";
        } catch (const za::ArchiveError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.archive;
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // Below the size where ratios matter, and within the limits: accepted.
    EXPECT_NO_THROW(za::ZipArchive::open_file(dir / "small.zip"));
    // The bound is inclusive: exactly 6000 bytes are accepted, while 5000 was too small above.
    EXPECT_NO_THROW(za::ZipArchive::open_file(dir / "big.zip", {.max_total_bytes = 6000}));
}

TEST(ZipArchive, ForgedSizesAreCaughtWhileReadingAndLeaveNothing) {
    TempDir dir("zorvel-zip");
    make_zip(dir / "forged.zip", {{.name = "first.mp3", .content = "fine"},
                                  {.name = "nested/liar.mp3", .content = std::string(200000, 'z')}});
    // Every entry now claims 4 bytes: the first is honest and gets written, the second holds far more.
    forge_sizes(dir / "forged.zip", 4);
    fs::create_directory(dir / "out");
    try {
        const auto archive = za::ZipArchive::open_file(dir / "forged.zip");
        archive.extract_all(dir / "out");
        ADD_FAILURE() << "forged archive extracted";
    } catch (const za::ArchiveError& e) {
        // The excess is reported as a suspicious ratio, not as an invalid archive or a size limit.
        EXPECT_EQ(e.reason(), za::ArchiveError::Reason::suspicious_ratio) << e.what();
        EXPECT_NE(std::string(e.what()).find("« nested/liar.mp3 » dépasse la taille annoncée"), std::string::npos);
    }
    // The first file is exactly 4 bytes and has nothing wrong with it, yet it must go too, along
    // with the "nested" folder. Extraction is all or nothing.
    EXPECT_TRUE(tree(dir / "out").empty());
}

TEST(ZipArchive, AnEntryIsAFileUnlessItsModeOrDosBitsOrNameSayOtherwise) {
    TempDir dir("zorvel-zip");
    // Codes for the system that made the entry, as stored in the central directory. They affect
    // how the attributes are to be read.
    constexpr int DOS = 0, UNIX = 3, NTFS = 10, OS_X = 19;
    struct Case {
        const char* name;
        int system;
        std::uint32_t attributes;
        za::EntryKind kind;
    };
    // The upper 16 bits of the attributes hold a Unix mode and the low byte holds DOS bits, where
    // 0x10 marks a folder. In "perm-folder" the mode has permissions but no file type, so the DOS
    // bit decides. p7zip sets 0x8000 to announce a Unix mode although the system is DOS, so its
    // link must still be recognised. No folder here has a trailing slash, so its kind comes from
    // the attributes alone.
    const Case cases[] = {
        {"regular.mp3", UNIX, (S_IFREG | 0644u) << 16, za::EntryKind::file},
        {"writestr.mp3", UNIX, 0600u << 16, za::EntryKind::file},  // Python's writestr: no file type
        {"zero.mp3", UNIX, 0, za::EntryKind::file},
        {"dos.mp3", DOS, 0x20, za::EntryKind::file},
        {"dos-readonly.mp3", DOS, 0x21, za::EntryKind::file},
        {"ntfs.mp3", NTFS, 0x20, za::EntryKind::file},
        {"osx.mp3", OS_X, (S_IFREG | 0644u) << 16, za::EntryKind::file},
        {"p7zip.mp3", DOS, ((S_IFREG | 0644u) << 16) | 0x8020, za::EntryKind::file},
        {"dos-folder", DOS, 0x10, za::EntryKind::directory},
        {"ntfs-folder", NTFS, 0x10, za::EntryKind::directory},
        {"unix-folder", UNIX, (S_IFDIR | 0755u) << 16, za::EntryKind::directory},
        {"perm-folder", UNIX, (0755u << 16) | 0x10, za::EntryKind::directory},
        {"link.mp3", UNIX, (S_IFLNK | 0777u) << 16, za::EntryKind::link},
        {"p7zip-link.mp3", DOS, ((S_IFLNK | 0777u) << 16) | 0x8020, za::EntryKind::link},
        {"fifo.mp3", UNIX, (S_IFIFO | 0644u) << 16, za::EntryKind::other},
        {"device.mp3", UNIX, (S_IFBLK | 0644u) << 16, za::EntryKind::other},
        {"socket.mp3", OS_X, (S_IFSOCK | 0644u) << 16, za::EntryKind::other},
        // Upper DOS bits alone say nothing about a Unix mode.
        {"dos-high.mp3", DOS, 0x00a40020, za::EntryKind::file},
    };
    std::vector<ZipItem> items;
    for (const Case& c : cases) {
        items.push_back({.name = c.name, .content = "x", .system = c.system, .attributes = c.attributes});
    }
    make_zip(dir / "kinds.zip", items);
    const auto archive = za::ZipArchive::open_file(dir / "kinds.zip");
    // Must hold before the loop, which pairs entries and cases by index.
    ASSERT_EQ(archive.entries().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(archive.entries()[i].kind, cases[i].kind) << cases[i].name;
    }
}

TEST(ZipArchive, TwoEntriesOfTheSameNameAreNamedInTheRefusal) {
    TempDir dir("zorvel-zip");
    make_zip(dir / "twice.zip", {{.name = "cours/01.mp3", .content = "one"}, {.name = "cours/02.mp3", .content = "two"}});
    // libzip writes no duplicate: rename the second entry in its local header and central record.
    std::string bytes = slurp(dir / "twice.zip");
    // The new name is also 12 bytes long, so every offset in the archive stays valid. Searching
    // again from the same place is fine because the replaced text no longer matches.
    for (auto at = bytes.find("cours/02.mp3"); at != std::string::npos; at = bytes.find("cours/02.mp3", at)) {
        bytes.replace(at, 12, "cours/01.mp3");
    }
    try {
        za::ZipArchive::open_memory(bytes);
        ADD_FAILURE() << "an archive with two equal names opened";
    } catch (const za::ArchiveError& e) {
        EXPECT_EQ(e.reason(), za::ArchiveError::Reason::duplicate_name);
        EXPECT_STREQ(e.what(), "L'archive ZIP contient plusieurs entrées du même nom : « cours/01.mp3 ».");
    }
    // Names that only meet once made safe are both kept (see ExtractsOnlyRegularFilesInsideTheFolder).
}

TEST(ZipArchive, ManySmallEntriesAddUpToABombAndTheBoundsAreNamed) {
    TempDir dir("zorvel-zip");
    std::vector<ZipItem> zeros;
    for (int i = 0; i < 40; ++i) {
        // 40 tracks of 512 KiB make 20 MiB of zeros. The refusal expected below speaks of the
        // entries together, where a single bomb is named.
        zeros.push_back({.name = "track" + std::to_string(i) + ".mp3", .content = std::string(512 * 1024, '\0')});
    }
    make_zip(dir / "zeros.zip", zeros);
    // Stored entries of 3 MiB and 2 MiB: 5 MiB in total is over a limit of 4 and exactly at a
    // limit of 5, which is accepted further down.
    make_zip(dir / "real.zip", {{.name = "a.mp3", .content = std::string(3 << 20, 'a'), .stored = true},
                                {.name = "b.mp3", .content = std::string(2 << 20, 'b'), .stored = true}});
    struct Case {
        const char* archive;
        za::Limits limits;
        za::ArchiveError::Reason reason;
        const char* message;
    };
    // The same zeros.zip gives two different reasons: with max_entries at 39 the count is
    // reported, so it takes precedence over the ratio.
    const Case cases[] = {
        {"zeros.zip", {}, za::ArchiveError::Reason::suspicious_ratio,
         "L'archive ZIP est suspecte : ses entrées se décompressent "},
        {"zeros.zip", {.max_entries = 39}, za::ArchiveError::Reason::too_many_entries,
         "L'archive ZIP contient trop d'entrées (40, maximum 39)."},
        {"real.zip", {.max_total_bytes = 4 << 20}, za::ArchiveError::Reason::too_large,
         "L'archive ZIP est trop volumineuse une fois décompressée (5 Mo, maximum 4 Mo)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        try {
            za::ZipArchive::open_file(dir / c.archive, c.limits);
            ADD_FAILURE() << "opened";
        } catch (const za::ArchiveError& e) {
            EXPECT_EQ(e.reason(), c.reason);
            // Only the beginning is compared, because the ratio message continues after the text
            // given here.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
    EXPECT_NO_THROW(za::ZipArchive::open_file(dir / "real.zip", {.max_total_bytes = 5 << 20}));
    // Units step by 1024 and use a decimal comma: 1536 / 1024 gives "1,5". A whole number such as
    // 8 is written without decimals.
    EXPECT_EQ(za::messages::readable_size(1536), "1,5 Ko");
    EXPECT_EQ(za::messages::readable_size(8ULL << 30), "8 Go");
    EXPECT_EQ(za::messages::readable_size(999), "999 octets");
}

TEST(ZipArchive, LocalHeadersThatContradictTheCentralDirectoryAreRefused) {
    TempDir dir("zorvel-zip");
    make_zip(dir / "a.zip", {{.name = "first.mp3", .content = std::string(5000, 'f')},
                             {.name = "second.mp3", .content = std::string(3000, 's')}});
    const std::string good = slurp(dir / "a.zip");
    // The first local header is at offset 0, so searching from 4 finds the second. Damaging that
    // one shows that checking does not stop at the first entry and that the message names the
    // right one.
    const auto second = good.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    // Each call starts from a fresh copy of the good archive, so every case has exactly one fault.
    // The width is 2 for the method, a 16-bit field; a 4-byte write would spill into the next
    // field.
    const auto poke = [&](std::size_t at, std::uint32_t value, std::size_t width = 4) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &value, width);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Offsets count from the second local header: 8 is the method, 14 the CRC, 18 the compressed
    // size and 22 the real size, 3000 here. Method 0 means stored, which contradicts the deflated
    // data. The bad signature differs from the real one only in its first byte, 0x51 for 0x50.
    const Case cases[] = {
        {"local size", poke(second + 22, 2999)},
        {"local compressed size", poke(second + 18, 1)},
        {"local CRC", poke(second + 14, 0xdeadbeef)},
        {"local method", poke(second + 8, 0, 2)},
        {"local signature", poke(second, 0x04034b51)},
        // Sizes may be deferred only where the header says so (bit 3).
        {"zero sizes without bit 3", [&] {
             std::string bytes = good;
             // Clears 12 bytes in one go: the CRC and both sizes, 4 bytes each.
             std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(second + 14), 12, '\0');
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        try {
            za::ZipArchive::open_memory(c.bytes);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const za::ArchiveError& e) {
            EXPECT_EQ(e.reason(), za::ArchiveError::Reason::invalid) << c.what;
            EXPECT_EQ(std::string(e.what()), "L'archive ZIP est invalide ou corrompue (entrée « second.mp3 » : son "
                                             "en-tête local contredit le répertoire central).")
                << c.what;
        }
    }
    // The untouched archive opens, so each refusal above comes from its own change.
    EXPECT_NO_THROW(za::ZipArchive::open_memory(good));
}
