#include "platform/archive/zip_archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"
#include "platform/archive/entry_path.hpp"
#include "fixtures/zip_maker.hpp"

namespace fs = std::filesystem;
namespace za = zorvel::archive;
using zorvel::test::make_zip;
using zorvel::test::TempDir;
using zorvel::test::ZipItem;

namespace {

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        out.push_back(fs::relative(e.path(), dir).generic_string() + (e.is_symlink() ? "@" : e.is_directory() ? "/" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Overwrites the uncompressed size of every entry, in its local header and in the central
// directory, as a forger would.
void forge_sizes(const fs::path& archive, std::uint32_t size) {
    std::string bytes = slurp(archive);
    auto patch = [&](const char* signature, std::size_t offset) {
        for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
            std::memcpy(bytes.data() + at + offset, &size, 4);
        }
    };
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
        EXPECT_THROW(za::ZipArchive::open_memory(c.bytes), za::ArchiveError) << c.name;
    }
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
    const auto archive = za::ZipArchive::open_memory(slurp(dir / "a.zip"));
    const auto& e = archive.entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, za::EntryKind::directory);
    EXPECT_EQ(e[1].kind, za::EntryKind::file);
    EXPECT_EQ(e[1].size, 3u);
    EXPECT_EQ(e[2].name, "../../evil.mp3");
    EXPECT_EQ(e[2].safe_path, "evil.mp3");
    EXPECT_EQ(e[3].kind, za::EntryKind::link);
    ASSERT_NE(archive.find("course/01 - Warm up.mp3"), nullptr);
    EXPECT_EQ(archive.read(*archive.find("course/01 - Warm up.mp3"), 100), "one");
    EXPECT_EQ(archive.find("01 - Warm up.mp3"), nullptr);
    try {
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
    const auto written = archive.extract_all(dir / "out", [](const za::Entry& e) {
        return !za::is_metadata_companion(e.safe_path);
    });
    EXPECT_EQ(tree(dir / "out"), (std::vector<std::string>{"02 (2).mp3", "02.mp3", "course/", "course/cd1/",
                                                           "course/cd1/01 (2).mp3", "course/cd1/01.mp3", "tmp/",
                                                           "tmp/03.mp3"}));
    ASSERT_EQ(written.size(), 5u);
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
    make_zip(dir / "zeros.zip", {{.name = "zeros.mp3", .content = std::string(4 << 20, '\0')}});
    make_zip(dir / "small.zip", {{.name = "spaces.txt", .content = std::string(100000, ' ')}});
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
            za::ZipArchive::open_file(dir / c.archive, c.limits);
            ADD_FAILURE() << c.archive << " opened";
        } catch (const za::ArchiveError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.archive;
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // Below the size where ratios matter, and within the limits: accepted.
    EXPECT_NO_THROW(za::ZipArchive::open_file(dir / "small.zip"));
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
        EXPECT_EQ(e.reason(), za::ArchiveError::Reason::suspicious_ratio) << e.what();
        EXPECT_NE(std::string(e.what()).find("« nested/liar.mp3 » dépasse la taille annoncée"), std::string::npos);
    }
    EXPECT_TRUE(tree(dir / "out").empty());
}
