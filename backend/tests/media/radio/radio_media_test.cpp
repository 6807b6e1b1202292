// Tag reading, covers, conversion and announcement loudness on files ffmpeg makes at test time.
#include "support/temp_dir.hpp"
#include "media/media_error.hpp"
#include "media/radio/radio_audio.hpp"
#include "media/radio/radio_cover.hpp"
#include "media/radio/radio_metadata.hpp"
#include "platform/process/process.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace zorvel::media {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Callers pass everything after the global options, with the output path last. A failed ASSERT_EQ
// returns from this helper only, so the calling test is marked as failed but carries on.
void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-v", "error", "-y"});
    const auto result = process::run(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
}

// Integrated loudness and true peak as ffmpeg's ebur128 filter reports them.
std::pair<double, double> ebur128(const fs::path& file) {
    // The filter writes its report to stderr at ffmpeg's normal log level, so "-v error" must not
    // be added here. The null output throws the decoded audio away.
    const auto r = process::run({"ffmpeg", "-hide_banner", "-nostats", "-i", file.string(), "-af", "ebur128=peak=true",
                                 "-f", "null", "-"});
    std::smatch i, peak;
    // The filter also logs running values with the same labels, so the search starts at the last
    // summary. If there is none, substr throws and the test fails.
    const auto summary = r.err.substr(r.err.rfind("Summary:"));
    EXPECT_TRUE(std::regex_search(summary, i, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")));
    EXPECT_TRUE(std::regex_search(summary, peak, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)")));
    return {std::stod(i[1]), std::stod(peak[1])};
}

TEST(RadioMetadata, LeadingNumbersAndYears) {
    // Leading blanks are skipped and at most four digits are read, so 12345 gives 1234. A text
    // that does not begin with a number gives nothing, while 0 is a real value.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> numbers = {
        {"3/12", 3}, {"05", 5}, {"0", 0}, {"07/12", 7}, {" 12", 12}, {"12345", 1234}, {"A1", std::nullopt}, {"", std::nullopt}};
    for (const auto& [text, expected] : numbers) EXPECT_EQ(leading_number(text), expected) << text;
    // A year needs four digits, but may stand anywhere in the text: 03 gives nothing, "(p) 1999
    // Label" gives 1999.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> years = {
        {"2003", 2003}, {"03", std::nullopt}, {"2003-05-01T10:00:00.000000Z", 2003}, {"(p) 1999 Label", 1999}};
    for (const auto& [text, expected] : years) EXPECT_EQ(first_year(text), expected) << text;
}

TEST(RadioMetadata, TagsFromTheProbe) {
    // Tags are spread over the container and the audio stream, with mixed case and blank values,
    // to show which source wins for each field. The video stream comes first, so the audio stream
    // has to be found by its type.
    const auto probe = nlohmann::json::parse(R"({
        "format": {"duration": "12.5", "tags": {"TITLE": "Container title", "ARTIST": "  ", "Author": "Writer",
                   "track": "07/12", "date": "03", "year": "2003", "disc": "x"}},
        "streams": [{"codec_type": "video"},
                    {"codec_type": "audio", "tags": {"title": "Stream title", "ALBUM_ARTIST": " Band ", "genre": "Pop"}}]
    })");
    const auto m = radio_metadata_from_probe(probe, "/x/my_song_.mp3");
    EXPECT_EQ(m.title, "Stream title");         // the stream's key wins over a case variant
    EXPECT_EQ(m.artist, "Writer");              // a blank artist is not usable
    EXPECT_EQ(m.album_artist, "Band");
    EXPECT_EQ(m.track_number, 7);
    EXPECT_EQ(m.year, std::nullopt);            // "date" is usable and holds no year: it decides
    EXPECT_EQ(m.disc_number, std::nullopt);
    EXPECT_EQ(m.genre, "Pop");
    EXPECT_EQ(m.duration_seconds, 12.5);
    EXPECT_TRUE(m.has_audio);

    // With nothing in the probe, the title comes from the file name, and the absence of an audio
    // stream is reported through has_audio rather than as an error.
    const auto empty = radio_metadata_from_probe(nlohmann::json::object(), "/x/my_song_.mp3");
    EXPECT_EQ(empty.title, "my song");
    EXPECT_FALSE(empty.has_audio);
    EXPECT_EQ(empty.duration_seconds, std::nullopt);
}

TEST(RadioMetadata, FileNamesAndFormats) {
    EXPECT_EQ(clean_filename_label("a/my_song_.mp3"), "my song");
    // Turning underscores into spaces and trimming would leave nothing here, so the name is kept
    // as it was.
    EXPECT_EQ(clean_filename_label("___.mp3"), "___");
    // Extensions are compared without regard to case.
    EXPECT_TRUE(needs_transcode("x.WMA"));
    EXPECT_FALSE(needs_transcode("x.Flac"));
    EXPECT_TRUE(is_radio_audio_file("x.aiff"));
    EXPECT_FALSE(is_radio_audio_file("x.txt"));
}

TEST(RadioMedia, TaggedMp3WithCoverAndTextFile) {
    TempDir dir("zorvel-radio_media");
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", "-f", "lavfi", "-i", "color=c=red:s=800x400:d=1", "-map", "0:a",
            "-map", "1:v", "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic", "-id3v2_version", "3",
            "-metadata", "title=Song", "-metadata", "artist=Someone", "-metadata", "track=3/12", "-metadata",
            "date=2003", (dir / "tagged.mp3").string()});
    const auto meta = extract_radio_metadata(dir / "tagged.mp3");
    EXPECT_EQ(meta.title, "Song");
    EXPECT_EQ(meta.artist, "Someone");
    EXPECT_EQ(meta.track_number, 3);
    EXPECT_EQ(meta.year, 2003);
    ASSERT_TRUE(meta.duration_seconds);
    // MP3 is stored in whole frames with some padding, so the duration is not exactly one second.
    EXPECT_NEAR(*meta.duration_seconds, 1.0, 0.2);

    fs::create_directories(dir / "tmp");
    const auto cover = extract_embedded_cover(dir / "tagged.mp3", dir / "covers", "abc", dir / "tmp");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->filename(), "cover_abc.jpg");
    const auto size = process::run({"vipsheader", "-f", "width", cover->string()});
    // The embedded picture is 800 pixels wide and the stored cover is reduced to 600.
    EXPECT_EQ(std::stoi(size.out), 600);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", (dir / "plain.mp3").string()});
    // A file without a picture is an ordinary case: the result is empty, nothing is thrown, and
    // the scratch folder is left empty as it was after the successful extraction.
    EXPECT_FALSE(extract_embedded_cover(dir / "plain.mp3", dir / "covers", "def", dir / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));

    {
        std::ofstream(dir / "text.mp3") << "not audio at all";
    }
    const auto text = extract_radio_metadata(dir / "text.mp3");
    EXPECT_FALSE(text.has_audio);
    EXPECT_EQ(text.title, "text");
    // Saving a cover from something that is no image does throw, and must not leave a file under
    // the final name.
    EXPECT_THROW(save_cover_image(dir / "text.mp3", dir / "covers", "ghi"), std::exception);
    EXPECT_FALSE(fs::exists(dir / "covers" / "cover_ghi.jpg"));
}

TEST(RadioMedia, ConversionOfWma) {
    TempDir dir("zorvel-radio_media");
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "wmav2", (dir / "a.wma").string()});
    transcode_to_web(dir / "a.wma", dir / "a.m4a");
    // This prints one bare codec name per stream, so the expected text also shows that the output
    // has a single stream.
    const auto probe = process::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                     (dir / "a.m4a").string()});
    EXPECT_EQ(probe.out, "aac\n");
    {
        std::ofstream(dir / "bad.wma") << "nothing";
    }
    try {
        transcode_to_web(dir / "bad.wma", dir / "bad.m4a");
        FAIL() << "a file without audio converted";
    } catch (const MediaError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Transcodage échoué pour ")) << e.what();
    }
    // A failed conversion leaves no partial output.
    EXPECT_FALSE(fs::exists(dir / "bad.m4a"));
}

TEST(RadioMedia, LoudnormReportParsing) {
    // The braces in the log line before the report must not be mistaken for it. The values arrive
    // as strings: input_i is kept as text and also converted to a number.
    const auto m = parse_loudnorm_report("[x] junk {a} more\n{\n \"input_i\" : \"-23.50\",\n \"input_tp\" : \"-5.1\",\n"
                                         " \"input_lra\" : \"1.0\", \"input_thresh\" : \"-33.9\", \"target_offset\" : "
                                         "\"0.2\"\n}\n",
                                         "x");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->input_i, "-23.50");
    EXPECT_DOUBLE_EQ(m->integrated, -23.5);
    // A missing block or one that is not JSON gives an empty result. A readable block that lacks
    // expected fields throws instead.
    EXPECT_FALSE(parse_loudnorm_report("no block here", "x"));
    EXPECT_FALSE(parse_loudnorm_report("{not json}", "x"));
    EXPECT_THROW(parse_loudnorm_report("{\"input_i\": \"-1\"}", "x"), MediaError);
}

// A quiet, speech-like clip (syllables of harmonics with pauses) that loudnorm alone handles in its
// dynamic mode: the announcement heard must still sit at -10 LUFS under the -1 dBTP ceiling.
TEST(RadioMedia, AnnouncementLoudnessIsMeasuredOnTheResult) {
    TempDir dir("zorvel-radio_media");
    // The lt(mod(...)) factor makes the pauses: the first clip sounds for 2.1 s out of every 2.5
    // s, the second for 1.3 s out of 1.7 s. The slow sines at 4 and 5 Hz shape the syllables.
    const std::vector<std::string> speech = {
        "0.01*(sin(2*PI*160*t)+0.5*sin(2*PI*320*t)+0.3*sin(2*PI*480*t))*(0.55+0.45*sin(2*PI*4*t))*lt(mod(t,2.5),2.1)",
        "0.003*(sin(2*PI*210*t)+0.4*sin(2*PI*630*t)+0.2*sin(2*PI*1400*t))*(0.5+0.5*sin(2*PI*5*t))*lt(mod(t,1.7),1.3)"};
    for (std::size_t i = 0; i < speech.size(); ++i) {
        const auto src = dir / ("speech" + std::to_string(i) + ".wav");
        // The single quotes keep the commas inside the expression from being read as separators
        // between filters.
        ffmpeg({"-f", "lavfi", "-i", "aevalsrc='" + speech[i] + "':s=44100:d=7", "-c:a", "pcm_s16le", src.string()});
        const auto out = dir / ("announcement" + std::to_string(i) + ".m4a");
        normalize_announcement_loudness(src, out);
        const auto [integrated, peak] = ebur128(out);
        EXPECT_NEAR(integrated, -10.0, 0.5) << src;
        EXPECT_LE(peak, -1.0) << src;
        EXPECT_TRUE(fs::exists(src));
        // Each round adds one source and one result to the folder: 2 files after the first, 4
        // after the second. Any intermediate file left behind would break the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2 * (i + 1))
            << "no stray file";
    }
}

}  // namespace
}  // namespace zorvel::media
