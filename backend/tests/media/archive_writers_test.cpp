// Course and radio archives as real tools write them, imported through the real service; and the
// archives that must be refused with a reason a person can act on.
#include "audio/audio_library.hpp"
#include "fixtures/archive_writers.hpp"
#include "fixtures/zip_maker.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>

using namespace zorvel;
using test::AudioLibrary;
using test::MediaClip;
namespace fs = std::filesystem;

namespace {

// Two MP3s in a folder, as a course or an album is sent.
const std::vector<std::string> TRACK_NAMES = {"Cours/01 - Warm up.mp3", "Cours/02 - Cardio.mp3"};

std::vector<std::string> titles(const nlohmann::ordered_json& tracks) {
    std::vector<std::string> out;
    for (const auto& t : tracks) out.push_back(t["title"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
}

class ArchiveWriters : public ::testing::TestWithParam<std::size_t> {
protected:
    const test::ArchiveWriter& writer() const { return test::archive_writers()[GetParam()]; }
};

}  // namespace

TEST_P(ArchiveWriters, CourseAndRadioArchivesImportTheirAudio) {
    test::TempDir dir("zorvel-archive-writers");
    fs::create_directories(dir / "in/Cours");
    fs::copy_file(test::media_clip(MediaClip::mp3_2s), dir / "in" / TRACK_NAMES[0]);
    fs::copy_file(test::media_clip(MediaClip::mp3_1s), dir / "in" / TRACK_NAMES[1]);
    const auto skipped = writer().write(dir / "in", TRACK_NAMES, dir / "album.zip");
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    const auto archive = test::read_file(dir / "album.zip");

    AudioLibrary lib;
    const auto course = lib.import("/api/audio/upload-zip", {{"file", "album.zip", archive}}, {{"title", "Cours"}});
    ASSERT_EQ(course["stage"], "done") << course.dump();
    const auto detail = lib.client.get("/api/audio/" + std::to_string(course["result_id"].get<std::int64_t>()));
    EXPECT_EQ(titles(detail.json()["tracks"]), (std::vector<std::string>{"Cardio", "Warm up"}));

    const auto radio = lib.import("/api/radio/tracks/upload-zip", {{"file", "album.zip", archive}}, {});
    ASSERT_EQ(radio["stage"], "done") << radio.dump();
    // Untagged radio tracks take their file name for a title, number included.
    EXPECT_EQ(titles(lib.client.get("/api/radio/tracks").json()),
              (std::vector<std::string>{"01 - Warm up", "02 - Cardio"}));
    EXPECT_EQ(lib.rows("radio_tracks"), 2u);
    lib.expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Writers, ArchiveWriters, ::testing::Range<std::size_t>(0, test::archive_writers().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : test::archive_writers()[info.param].name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(ArchiveRefusals, BombsOfSmallEntriesAndEqualNamesAreRefusedWithTheirReason) {
    AudioLibrary lib;
    test::TempDir dir("zorvel-archive-writers");
    // Each entry far below the size where its own ratio is checked; together a bomb.
    std::vector<test::ZipItem> zeros;
    for (int i = 0; i < 64; ++i) {
        zeros.push_back({.name = "bombe/" + std::to_string(i) + ".mp3", .content = std::string(256 * 1024, '\0')});
    }
    test::make_zip(dir / "zeros.zip", zeros);
    std::vector<test::ZipItem> many;
    for (int i = 0; i < 2001; ++i) many.push_back({.name = "f/" + std::to_string(i) + ".mp3", .content = "x"});
    test::make_zip(dir / "many.zip", many);
    // libzip writes no duplicate names: the second entry is renamed in place. Its new name carries
    // a forged log line, which must stay inside the line that quotes it.
    const std::string forged = "é\n2026-01-01 00:00:00,000 CRITICAL zorvel.app: FORGED.mp3";
    const std::string other = std::string(forged.size() - 4, 'x') + ".mp3";
    test::make_zip(dir / "twice.zip", {{.name = forged, .from_file = test::media_clip(MediaClip::mp3_1s)},
                                       {.name = other, .from_file = test::media_clip(MediaClip::mp3_1s)}});
    {
        auto bytes = test::read_file(dir / "twice.zip");
        for (auto at = bytes.find(other); at != std::string::npos; at = bytes.find(other, at)) {
            bytes.replace(at, other.size(), forged);
        }
        test::write_file(dir / "twice.zip", bytes);
    }
    struct Case {
        const char* archive;
        const char* error;
    };
    const Case cases[] = {
        {"zeros.zip", "L'archive ZIP est suspecte : ses entrées se décompressent "},
        {"many.zip", "L'archive ZIP contient trop d'entrées (2001, maximum 2000)."},
        {"twice.zip", "L'archive ZIP contient plusieurs entrées du même nom : « é\n2026-01-01"},
    };
    for (const auto* target : {"/api/audio/upload-zip", "/api/radio/tracks/upload-zip"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(target) + " " + c.archive);
            const bool course = std::string_view(target).starts_with("/api/audio");
            const auto job = lib.import(target, {{"file", c.archive, test::read_file(dir / c.archive)}},
                                        course ? std::map<std::string, std::string>{{"title", "Cours"}}
                                               : std::map<std::string, std::string>{});
            EXPECT_EQ(job["stage"], "error");
            EXPECT_TRUE(job["error"].get<std::string>().starts_with(c.error)) << job["error"];
        }
    }
    EXPECT_EQ(lib.rows("audio_tracks"), 0u);
    EXPECT_EQ(lib.rows("radio_tracks"), 0u);
    lib.expect_clean();

    // The failures were logged, each on one line: the name's newline is shown, not obeyed.
    const auto log = test::read_file(lib.data / "logs/technical.log");
    EXPECT_NE(log.find("« é\\n2026-01-01 00:00:00,000 CRITICAL zorvel.app: FORGED.mp3 »"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2026-01-01 00:00:00,000 CRITICAL"), std::string::npos) << log;
}
