// Audio courses imported through the real service (files, archives) and from dropped folders,
// with real MP3s, a real database and the library directories checked after every refusal.
#include "audio_library.hpp"
#include "support/temp_dir.hpp"
#include "fixtures/zip_maker.hpp"
#include "media/audio/course_importer.hpp"
#include "media/media_error.hpp"

using namespace zorvel;
using test::AudioLibrary;
using test::MediaClip;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// (number, title, duration) of each track of a course, in play order.
std::vector<std::tuple<ordered_json, std::string, double>> tracks_of(test::HttpClient& client, std::int64_t id) {
    // A status other than 200 is recorded but does not stop the helper.
    const auto detail = client.get("/api/audio/" + std::to_string(id));
    EXPECT_EQ(detail.status, 200) << detail.body;
    std::vector<std::tuple<ordered_json, std::string, double>> out;
    // The body needs a name of its own: a loop directly over detail.json()["tracks"] would walk
    // through a temporary that is already destroyed.
    const auto body = detail.json();
    for (const auto& t : body["tracks"]) {
        // The number stays a JSON value so that a track without one can be compared with nullptr.
        // A missing duration becomes -1, which is not within tolerance of any clip length.
        out.emplace_back(t["number"], t["title"].get<std::string>(),
                         t["duration_seconds"].is_number() ? t["duration_seconds"].get<double>() : -1.0);
    }
    return out;
}

void expect_tracks(const std::vector<std::tuple<ordered_json, std::string, double>>& actual,
                   const std::vector<std::tuple<ordered_json, std::string, double>>& expected) {
    // A size mismatch leaves only this helper, before the loop can index past the shorter list;
    // the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(std::get<0>(actual[i]), std::get<0>(expected[i])) << i;
        EXPECT_EQ(std::get<1>(actual[i]), std::get<1>(expected[i])) << i;
        EXPECT_NEAR(std::get<2>(actual[i]), std::get<2>(expected[i]), 0.15) << i;  // MP3 frame padding
    }
}

}  // namespace

TEST(AudioCourseImport, FilesBecomeTracksInNumberOrderWithRealDurations) {
    AudioLibrary lib;
    // The names cover the forms a number can take: "2_", "01 - " behind a folder path, and none at
    // all. Numbered tracks come first in number order, the others after them. Folders, number and
    // extension are dropped from the title, so "coach/cours/01 - Warm up.mp3" becomes number 1,
    // "Warm up".
    const auto job = lib.import("/api/audio/upload",
                                {AudioLibrary::mp3("Cooldown.mp3", MediaClip::mp3_1s),
                                 AudioLibrary::mp3("2_Cardio.mp3", MediaClip::mp3_3s),
                                 AudioLibrary::mp3("coach/cours/01 - Warm up.mp3", MediaClip::mp3_2s),
                                 AudioLibrary::mp3("03 - Étirements d'été.mp3", MediaClip::mp3_1s),
                                 AudioLibrary::mp3("Cooldown.mp3", MediaClip::mp3_2s),
                                 {"files", "Intro.wav", test::read_file(test::media_clip(MediaClip::wav_1s))}},
                                {{"title", "  TALVO 101 Hills "}, {"program", ""}});
    ASSERT_EQ(job["stage"], "done") << job.dump();
    EXPECT_EQ(job["kind"], "audio");
    // Several files have no common file name, so the job shows the trimmed title instead.
    EXPECT_EQ(job["filename"], "TALVO 101 Hills");
    EXPECT_EQ(job["title"], "TALVO 101 Hills");
    const auto id = job["result_id"].get<std::int64_t>();
    // Both files named Cooldown.mp3 survive, in the order they were sent; files sent one by one
    // are not filtered by extension.
    expect_tracks(tracks_of(lib.client, id), {{1, "Warm up", 2.0},
                                              {2, "Cardio", 3.0},
                                              {3, "Étirements d'été", 1.0},
                                              {nullptr, "Cooldown", 1.0},
                                              {nullptr, "Cooldown", 2.0},
                                              {nullptr, "Intro", 1.0}});
    const auto summary = lib.client.get("/api/audio").json();
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["title"], "TALVO 101 Hills");
    // The program field was sent empty, which counts as not given: program and release are both
    // taken from "TALVO 101 Hills".
    EXPECT_EQ(summary[0]["program"], "TALVO");
    EXPECT_EQ(summary[0]["release"], "101");
    EXPECT_EQ(summary[0]["background_id"], nullptr);
    EXPECT_EQ(summary[0]["track_count"], 6);
    // The clips add up to 2 + 3 + 1 + 1 + 2 + 1 seconds, with a wider tolerance because the
    // padding of six files adds up.
    EXPECT_NEAR(summary[0]["total_duration_seconds"].get<double>(), 10.0, 0.6);
    const auto all = lib.client.get("/api/audio/tracks").json();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0]["title"], "Warm up");
    EXPECT_EQ(all[0]["course_id"], id);
    EXPECT_EQ(all[0]["course_program"], "TALVO");
    // Every track is a generated name in the course's own folder, and the upload left nothing.
    db::Session s(lib.service.app().engine());
    // The paths are read from the database because stored names are generated and can't be worked
    // out from the uploaded ones.
    for (const auto& row : s.query("SELECT file_path FROM audio_tracks")) {
        const fs::path file = row.get_text("file_path");
        EXPECT_TRUE(test::generated_name(file.parent_path().filename().string(), "course_", ""));
        // The extension of the uploaded file is kept, so the WAV is not stored as an MP3.
        const bool wav = file.extension() == ".wav";
        EXPECT_TRUE(test::generated_name(file.filename().string(), "track_", wav ? ".wav" : ".mp3")) << file;
        // Going up two levels from a track, past its course folder, must give the library
        // directory.
        EXPECT_EQ(file.parent_path().parent_path(), lib.data / "audio");
    }
    lib.expect_clean();
}

TEST(AudioCourseImport, ArchiveKeepsItsMp3sInPathOrderAndNothingEscapes) {
    AudioLibrary lib;
    test::TempDir dir("zorvel-audio-zip");
    const auto clip = [](MediaClip c) { return test::media_clip(c); };
    // Only three entries should become tracks. The "._" file, the __MACOSX entry, the hidden file,
    // the symbolic link and the text file are all skipped, although four of the five names end in
    // .mp3. The last MP3 has an upper-case extension and a path that climbs out of the archive,
    // yet it is kept.
    test::make_zip(dir / "course.zip",
                   {{.name = "Cours/CD2/01 - Sprint.mp3", .from_file = clip(MediaClip::mp3_3s)},
                    {.name = "Cours/", .directory = true},
                    {.name = "Cours/CD1/01 - Warm up.mp3", .from_file = clip(MediaClip::mp3_2s)},
                    {.name = "Cours/CD1/._01 - Warm up.mp3", .content = "resource fork"},
                    {.name = "__MACOSX/Cours/CD1/02 - Cardio.mp3", .content = "metadata"},
                    {.name = "Cours/.cache.mp3", .content = "hidden"},
                    {.name = "../../Retour au calme.MP3", .from_file = clip(MediaClip::mp3_1s)},
                    {.name = "Cours/lien.mp3", .content = "/etc/passwd", .symlink = true},
                    {.name = "Cours/notes.txt", .content = "pas de la musique"}});
    const auto job = lib.import("/api/audio/upload-zip",
                                {{"file", "Cours été.zip", test::read_file(dir / "course.zip")}},
                                {{"title", "MIREL 5"}, {"release", "Printemps"}});
    ASSERT_EQ(job["stage"], "done") << job.dump();
    // Warm up and Sprint both have number 1. CD1 comes before CD2 although the archive lists CD2
    // first, and the track without a number is last.
    expect_tracks(tracks_of(lib.client, job["result_id"].get<std::int64_t>()),
                  {{1, "Warm up", 2.0}, {1, "Sprint", 3.0}, {nullptr, "Retour au calme", 1.0}});
    const auto summary = lib.client.get("/api/audio").json()[0];
    // The program was not sent and comes from the title, while the release sent with the form is
    // used as given.
    EXPECT_EQ(summary["program"], "The Mirel");
    EXPECT_EQ(summary["release"], "Printemps");
    // The traversal entry landed inside the extraction folder, and the archive is gone.
    EXPECT_FALSE(fs::exists(lib.data / "Retour au calme.MP3"));
    EXPECT_FALSE(fs::exists(lib.service.root() / "Retour au calme.MP3"));
    // This also shows that the skipped entries left no file, as the library may hold only the
    // three tracks and their folder.
    lib.expect_clean();
}

TEST(AudioCourseImport, RefusedArchivesEndInErrorAndLeaveNothing) {
    AudioLibrary lib;
    test::TempDir dir("zorvel-audio-zip");
    // Neither entry counts as an MP3: one is a WAV and the other a "._" file. A WAV is accepted
    // when uploaded on its own, but not from an archive.
    test::make_zip(dir / "wav.zip", {{.name = "cours/01.wav", .from_file = test::media_clip(MediaClip::wav_1s)},
                                     {.name = "cours/sub/._a.mp3", .content = "fork"}});
    // Eight MiB of zeros shrink to a tiny fraction when compressed, and that ratio is what gets
    // the archive refused.
    test::make_zip(dir / "bomb.zip", {{.name = "01 - Zéros.mp3", .content = std::string(8 << 20, '\0')}});
    test::write_file(dir / "text.zip", "ceci n'est pas une archive");
    // The error is only the beginning of the expected message, because the one for the third
    // archive goes on after it.
    struct Case {
        const char* archive;
        const char* error;
    };
    const Case cases[] = {
        {"wav.zip", "Aucun fichier MP3 trouvé dans l'archive ZIP."},
        {"text.zip", "L'archive ZIP est invalide ou corrompue."},
        {"bomb.zip", "L'archive ZIP est suspecte : l'entrée « 01 - Zéros.mp3 » se décompresse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        // The upload itself is accepted with 202, which the helper checks; the refusal only shows
        // in the finished job.
        const auto job = lib.import("/api/audio/upload-zip", {{"file", c.archive, test::read_file(dir / c.archive)}},
                                    {{"title", "Cours"}});
        EXPECT_EQ(job["stage"], "error");
        EXPECT_TRUE(job["error"].get<std::string>().starts_with(c.error)) << job["error"];
        EXPECT_EQ(job["result_id"], nullptr);
        // The tables and directories are checked after each archive, so a leftover is traced to
        // the archive that caused it.
        EXPECT_EQ(lib.rows("audio_courses"), 0u);
        EXPECT_EQ(lib.rows("audio_tracks"), 0u);
        lib.expect_clean();
    }
}

TEST(AudioCourseImport, RefusedRequestsCreateNoJobAndKeepNoFile) {
    AudioLibrary lib;
    struct Case {
        const char* target;
        std::vector<test::FilePart> files;
        std::map<std::string, std::string> fields;
        int status;
    };
    // Two letters are enough for an archive here, since each of these requests is refused for its
    // form fields or its missing file.
    const auto zip = test::FilePart{"file", "c.zip", "PK"};
    // A title that is present but blank, even with a tab in it, gives 400. A missing title or file
    // gives 422, and so does an MP3 sent under "file" where the route expects "files".
    const Case cases[] = {
        {"/api/audio/upload", {AudioLibrary::mp3("01.mp3")}, {{"title", "  \t "}}, 400},
        {"/api/audio/upload-zip", {zip}, {{"title", ""}}, 400},
        {"/api/audio/upload", {AudioLibrary::mp3("01.mp3")}, {}, 422},
        {"/api/audio/upload", {}, {{"title", "Cours"}}, 422},
        {"/api/audio/upload", {AudioLibrary::mp3("01.mp3", MediaClip::mp3_1s, "file")}, {{"title", "Cours"}}, 422},
        {"/api/audio/upload-zip", {zip}, {}, 422},
        {"/api/audio/upload-zip", {}, {{"title", "Cours"}}, 422},
    };
    for (const Case& c : cases) {
        // The form is posted directly because the import helper expects 202 and would then wait
        // for a job.
        const auto answer = test::post_form(lib.client, c.target, c.files, c.fields);
        EXPECT_EQ(answer.status, c.status) << c.target << " " << answer.body;
        if (c.status == 400) {
            // The detail is a plain sentence for 400 but a list of errors for 422.
            EXPECT_EQ(answer.json()["detail"], "Le titre du cours est requis");
        } else {
            EXPECT_TRUE(answer.json()["detail"].is_array()) << answer.body;
        }
    }
    // None of the seven requests may have registered a job, not even a failed one.
    EXPECT_EQ(lib.client.get("/api/import-jobs").json(), ordered_json::array());
    lib.expect_clean();
}

TEST(AudioCourseImport, WatchedFolderBecomesACourseAndIsRemoved) {
    AudioLibrary lib;
    // The importer is called directly, without a job, but on the running service's settings and
    // database, so the result can be read back over HTTP.
    const media::ImportContext ctx{lib.service.app().settings(), lib.service.app().engine()};
    const fs::path watched = lib.data / "audio_watched";
    const fs::path folder = watched / "le_cours-du-lundi";
    fs::create_directories(folder / "sub");
    // Copies are used because the import removes the folder; the shared clips must survive for
    // other tests.
    fs::copy_file(test::media_clip(MediaClip::mp3_2s), folder / "02 - B.mp3");
    fs::copy_file(test::media_clip(MediaClip::mp3_1s), folder / "01 - A.mp3");
    fs::copy_file(test::media_clip(MediaClip::mp3_3s), folder / "Bonus.MP3");
    // Neither the hidden file nor the one in the subfolder may become a track: only visible MP3s
    // directly in the folder count.
    fs::copy_file(test::media_clip(MediaClip::mp3_1s), folder / ".hidden.mp3");
    fs::copy_file(test::media_clip(MediaClip::mp3_1s), folder / "sub" / "03 - C.mp3");
    test::write_file(folder / "notes.txt", "à lire");
    const auto id = media::import_audio_course_from_watched_folder(ctx, folder);
    expect_tracks(tracks_of(lib.client, id), {{1, "A", 1.0}, {2, "B", 2.0}, {nullptr, "Bonus", 3.0}});
    // The title comes from the folder name, with underscores and dashes turned into spaces.
    EXPECT_EQ(lib.client.get("/api/audio").json()[0]["title"], "le cours du lundi");
    // The folder goes as a whole, including the files that were not imported.
    EXPECT_FALSE(fs::exists(folder));

    // A folder without MP3 is refused and left exactly as it was.
    fs::create_directories(watched / "_");
    test::write_file(watched / "_" / "a.wav", "x");
    try {
        media::import_audio_course_from_watched_folder(ctx, watched / "_");
        // This is reached only if no exception was thrown. One of another type is not caught below
        // and fails the test too.
        ADD_FAILURE() << "imported a folder without MP3";
    } catch (const media::MediaError& e) {
        // The message names the folder as it is on disk, not the title made from it.
        EXPECT_STREQ(e.what(), "Le dossier _ ne contient aucun fichier MP3.");
    }
    EXPECT_EQ(AudioLibrary::tree(watched / "_"), std::set<std::string>{"a.wav"});
    // The one course is that of the first import; the refused folder added none.
    EXPECT_EQ(lib.rows("audio_courses"), 1u);
}

TEST(AudioCourseImport, AFailureHalfwayPutsTheMovedTracksBack) {
    AudioLibrary lib;
    const media::ImportContext ctx{lib.service.app().settings(), lib.service.app().engine()};
    const fs::path folder = lib.data / "audio_watched" / "cours";
    fs::create_directories(folder);
    // Only the first of the two listed tracks is ever created on disk, so the import gets through
    // one move before it fails.
    fs::copy_file(test::media_clip(MediaClip::mp3_1s), folder / "01 - A.mp3");
    // The second track vanishes before it can be moved, once the first has been moved already.
    const std::vector<media::TrackSource> tracks{{folder / "01 - A.mp3", "01 - A.mp3"},
                                                 {folder / "02 - B.mp3", "02 - B.mp3"}};
    // Any exception will do: the test is about what is left behind, not about how the missing file
    // is reported.
    EXPECT_ANY_THROW(media::import_audio_course_from_files(ctx, tracks, {"Cours"}));
    EXPECT_TRUE(fs::exists(folder / "01 - A.mp3"));
    EXPECT_EQ(lib.rows("audio_courses"), 0u);
    EXPECT_EQ(lib.rows("audio_tracks"), 0u);
    // Directories are listed too, so the new course's folder must be gone along with its track.
    EXPECT_EQ(AudioLibrary::tree(lib.data / "audio"), std::set<std::string>{});
    try {
        // An empty list is refused with its own message instead of creating a course without
        // tracks.
        media::import_audio_course_from_files(ctx, {}, {"Cours"});
        ADD_FAILURE() << "imported nothing";
    } catch (const media::MediaError& e) {
        EXPECT_STREQ(e.what(), "Aucun fichier MP3 fourni pour l'import du cours audio.");
    }
}
