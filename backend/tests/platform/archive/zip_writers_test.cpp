// The reader against archives written by real tools, and streamed archives that lie.
#include "platform/archive/zip_archive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "fixtures/archive_writers.hpp"
#include "platform/archive/entry_path.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace za = zorvel::archive;
using zorvel::test::ArchiveWriter;
using zorvel::test::TempDir;

namespace {

// The seed is fixed and mt19937 is fully specified, so a given seed yields the same bytes on every
// run. Such data hardly compresses.
std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// What every writer is given: incompressible audio-like data, compressible text, a nested folder.
const std::vector<std::pair<std::string, std::string>>& sample_files() {
    // Built once and shared, so the content written to disk and the content compared later are the
    // same bytes.
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"Cours/01 - Échauffement.mp3", noise(300000, 1)},
        {"Cours/CD 2/02 - Cardio.mp3", noise(70000, 2)},
        {"notes.txt", std::string(50000, 'n')},
    };
    return files;
}

// Follows the order of sample_files(); the test sorts its own copy before comparing.
std::vector<std::string> sample_names() {
    std::vector<std::string> names;
    for (const auto& [name, content] : sample_files()) names.push_back(name);
    return names;
}

// The parameter is a position in archive_writers(), so each writer gets its own run of the test.
class ZipWriters : public ::testing::TestWithParam<std::size_t> {
protected:
    const ArchiveWriter& writer() const { return zorvel::test::archive_writers()[GetParam()]; }
};

}  // namespace

TEST_P(ZipWriters, EveryFileComesBackWholeAndOnlyFilesAreExtracted) {
    TempDir dir("zorvel-zip-writers");
    for (const auto& [name, content] : sample_files()) zorvel::test::write_file(dir / "in" / name, content);
    // An empty answer means the archive was written. Any other text is the reason for skipping,
    // and nothing after it may rely on a.zip.
    const auto skipped = writer().write(dir / "in", sample_names(), dir / "a.zip");
    if (!skipped.empty()) GTEST_SKIP() << skipped;

    const auto archive = za::ZipArchive::open_file(dir / "a.zip");
    std::vector<std::string> files;
    for (const auto& e : archive.entries()) {
        // Folder entries are allowed, since tools may record them, but regular files must never be
        // taken for links or special files.
        EXPECT_NE(e.kind, za::EntryKind::link) << e.name;
        EXPECT_NE(e.kind, za::EntryKind::other) << e.name;
        // Companion files are left out because a writer may add them on its own. The stored name
        // is collected, so accents and spaces must come through unchanged.
        if (e.kind == za::EntryKind::file && !za::is_metadata_companion(e.safe_path)) files.push_back(e.name);
    }
    // Writers may order entries differently, so both lists are sorted.
    std::sort(files.begin(), files.end());
    auto expected = sample_names();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    for (const auto& [name, content] : sample_files()) {
        const auto* entry = archive.find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->size, content.size()) << name;
        // The cap of 1 MiB is well above the largest sample, 300000 bytes. Comparing inside
        // EXPECT_TRUE keeps a failure from printing all that binary data.
        EXPECT_TRUE(archive.read(*entry, 1 << 20) == content) << name;
    }
    fs::create_directory(dir / "out");
    const auto written = archive.extract_all(dir / "out", [](const za::Entry& e) {
        return !za::is_metadata_companion(e.safe_path);
    });
    // Folders are not counted among the written files, so the number matches the samples whether
    // or not the tool recorded any.
    EXPECT_EQ(written.size(), sample_files().size());
    for (const auto& [name, content] : sample_files()) EXPECT_TRUE(zorvel::test::read_file(dir / "out" / name) == content) << name;
}

// The end of the range is excluded, so the last index is size() - 1.
INSTANTIATE_TEST_SUITE_P(Writers, ZipWriters, ::testing::Range<std::size_t>(0, zorvel::test::archive_writers().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : zorvel::test::archive_writers()[info.param].name) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // "a-b 1" becomes "a_b_1". The cast matters because isalnum() is
                                 // undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Streamed entries leave their sizes to a data descriptor after the data; whatever the local header
// and the descriptor do state must still agree with the central directory.
TEST(ZipStreamed, DescriptorsAndLocalHeadersMustAgreeWithTheCentralDirectory) {
    TempDir dir("zorvel-zip-writers");
    const auto& writers = zorvel::test::archive_writers();
    const auto macos = std::find_if(writers.begin(), writers.end(),
                                    [](const ArchiveWriter& w) { return w.name.starts_with("macOS"); });
    ASSERT_NE(macos, writers.end());
    const std::string content = noise(5000, 3);
    zorvel::test::write_file(dir / "in/a.mp3", content);
    const auto skipped = macos->write(dir / "in", {"a.mp3"}, dir / "a.zip");
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    const std::string good = zorvel::test::read_file(dir / "a.zip");
    // The only entry's local header must start the file, because the offsets 14, 18 and 22 used
    // below count from its beginning.
    ASSERT_EQ(good.compare(0, 4, "PK\x03\x04"), 0);
    // Bit 3 of the flags says that the sizes follow the data. Without it there would be no
    // descriptor to alter.
    ASSERT_EQ(good[6] & 0x08, 0x08) << "the writer did not defer its sizes";
    const auto descriptor = good.find("PK\x07\x08");
    ASSERT_NE(descriptor, std::string::npos);
    // Takes several offset and value pairs for one copy, because a header that states everything
    // needs three fields changed together.
    const auto poke = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> values) {
        std::string bytes = good;
        for (const auto& [at, value] : values) std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // Read from the descriptor, where the CRC follows the 4-byte signature, then the compressed
    // size at 8 and the real size at 12. The compressed size depends on the tool, so it cannot be
    // a constant.
    const auto crc = [&] {
        std::uint32_t v;
        std::memcpy(&v, good.data() + descriptor + 4, 4);
        return v;
    }();
    const auto compressed = [&] {
        std::uint32_t v;
        std::memcpy(&v, good.data() + descriptor + 8, 4);
        return v;
    }();

    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    // Filling in a deferred field is accepted if the value is the true one, 5000 for the size. A
    // difference of one, or one flipped CRC bit, is refused wherever it stands.
    const Case cases[] = {
        {"as written", good, true},
        {"local header already states the size, as bsdtar does", poke({{22, 5000}}), true},
        {"local header states everything, as Info-ZIP may", poke({{14, crc}, {18, compressed}, {22, 5000}}), true},
        {"local header states another size", poke({{22, 4999}}), false},
        {"local header states another CRC", poke({{14, crc ^ 1}}), false},
        {"descriptor states another CRC", poke({{descriptor + 4, crc ^ 1}}), false},
        {"descriptor states another compressed size", poke({{descriptor + 8, compressed + 1}}), false},
        {"descriptor states another size", poke({{descriptor + 12, 4999}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            const auto archive = za::ZipArchive::open_memory(c.bytes);
            EXPECT_TRUE(c.opens) << "opened";
            // Opening is not enough: a header filled in afterwards must not disturb reading the
            // data.
            EXPECT_TRUE(archive.read(*archive.find("a.mp3"), 1 << 20) == content);
        } catch (const za::ArchiveError& e) {
            EXPECT_FALSE(c.opens) << e.what();
            EXPECT_EQ(e.reason(), za::ArchiveError::Reason::invalid);
            // The message must name the entry at fault.
            EXPECT_NE(std::string(e.what()).find("« a.mp3 »"), std::string::npos) << e.what();
        }
    }
}
