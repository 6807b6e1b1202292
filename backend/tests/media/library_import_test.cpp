// Uploads of videos and backgrounds through the real service, the import jobs they create, and
// the start-up reconciliation of the library directories.
#include "fixtures/test_media.hpp"
#include "library_service.hpp"
#include "media/compatibility.hpp"
#include "media/library_files.hpp"
#include "media/reconcile.hpp"
#include "media/video_probe.hpp"
#include "support/poll.hpp"

#include <gtest/gtest.h>


using namespace zorvel;
using test::MediaClip;
namespace fs = std::filesystem;

namespace {

// The client and the data path are built from the service, so it must stay the first member.
struct Library {
    test::TestService service;
    test::HttpClient client = service.client();
    fs::path data = service.root() / "data";

    // The files in the library and the spool directory must be exactly what the rows name.
    void expect_no_strays() {
        for (const auto& name : test::files_in(data / "tmp")) ADD_FAILURE() << "stray spool file " << name;
        // Temporary files have to be looked for before the pass below runs, because the pass
        // deletes them and would hide what an import left behind.
        for (const auto& dir : {"videos", "backgrounds"}) {
            for (const auto& name : test::files_in(data / dir)) {
                EXPECT_FALSE(name.starts_with("temp_")) << name;
            }
        }
        // Here the start-up pass serves as a checker: what it reports as an orphan is a library
        // file that no row names.
        auto report = media::reconcile_orphaned_media(service.app().settings(), service.app().engine());
        for (const auto& orphan : report.orphans) ADD_FAILURE() << "file without a row: " << orphan;
    }
};

}  // namespace

TEST(LibraryImport, VideoUploadsEndDoneWithTheirRowsOrInErrorWithTheMessage) {
    Library lib;
    // Empty texts have a meaning of their own here: an empty program or release is expected as
    // null in the answer, and the error start is used only by the cases that end in error.
    struct Case {
        MediaClip clip;
        std::string filename;
        std::map<std::string, std::string> fields;
        std::string stage;
        std::string prefix, suffix;  // of the library file's name, around its 32-digit id
        std::string title, program, release;
        std::string error_start;
    };
    // The first name shows how details are read: "TALVO-101_Intro.MKV" gives the program, the
    // release 101 and a title with spaces for separators. The second has no such parts, and its
    // file name loses spaces and parentheses but keeps the accent. In the third, the title and
    // release fields sent with the upload win, while the program still comes from the file name.
    // The last four are files that cannot become videos.
    const Case cases[] = {
        {MediaClip::h264_aac_mkv, "TALVO-101_Intro.MKV", {}, "done", "video_", "_TALVO-101_Intro.mp4",
         "TALVO 101 Intro", "TALVO", "101", ""},
        {MediaClip::h264_aac_mp4_faststart, "Ma vidéo (finale).mp4", {}, "done", "video_", "_Mavidéofinale.mp4",
         "Ma vidéo (finale)", "", "", ""},
        {MediaClip::h264_aac_mp4_moov_at_end, "brisko mirel.mp4", {{"title", "Cours du soir"}, {"release", "9"}},
         "done", "video_", "_briskomirel.mp4", "Cours du soir", "Brisko", "9", ""},
        {MediaClip::text_named_mp4, "notes.mp4", {}, "error", "", "", "", "", "",
         "Impossible de lire le fichier vidéo avec ffprobe"},
        {MediaClip::cenc_encrypted_mp4, "drm.mp4", {}, "error", "", "", "", "", "",
         "Le fichier drm.mp4 est protégé par DRM et ne peut pas être lu."},
        {MediaClip::mp3_1s, "musique.mp3", {}, "error", "", "", "", "", "",
         "Le fichier musique.mp3 n'a pas d'image : ce n'est pas une vidéo."},
        {MediaClip::aac_no_video_mp4, "son seul.mp4", {}, "error", "", "", "", "", "",
         "Le fichier son seul.mp4 n'a pas d'image : ce n'est pas une vidéo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        // The cases share one library, so files of earlier successes pile up. A failed import is
        // measured against this list and not against an empty folder.
        const auto before = test::files_in(lib.data / "videos");
        auto accepted = test::upload(lib.client, "/api/videos/upload", test::media_clip(c.clip), c.filename, c.fields);
        // The upload is accepted with 202 even for a file that will be refused: its content is
        // judged later, by the job.
        ASSERT_EQ(accepted.status, 202) << accepted.body;
        const auto job_id = accepted.json()["job_id"].get<std::string>();
        // With nothing before or after it, the job id must be the bare generated id.
        EXPECT_TRUE(test::generated_name(job_id, "", ""));
        const auto job = test::await_job(lib.client, job_id);
        ASSERT_EQ(job["stage"], c.stage) << job.dump();
        EXPECT_EQ(job["kind"], "video");
        EXPECT_EQ(job["source"], "upload");
        EXPECT_EQ(job["filename"], c.filename);
        EXPECT_EQ(job["queue_position"], nullptr);
        if (c.stage == "error") {
            // Only the start is compared, since the reason that may follow is not fixed.
            EXPECT_TRUE(job["error"].get<std::string>().starts_with(c.error_start)) << job["error"];
            // The error names the file, not the folders of the machine.
            EXPECT_EQ(job["error"].get<std::string>().find(lib.data.parent_path().string()), std::string::npos)
                << job["error"];
            EXPECT_EQ(job["result_id"], nullptr);
            // A failed job leaves neither a partial file nor a finished one in the library.
            EXPECT_EQ(test::files_in(lib.data / "videos"), before);
            continue;
        }
        EXPECT_EQ(job["stage_label"], "Terminé");
        const auto id = job["result_id"].get<std::int64_t>();
        const auto video = lib.client.get("/api/videos/" + std::to_string(id)).json();
        const fs::path file = video["file_path"].get<std::string>();
        // The suffix ends in .mp4 even for the Matroska upload, so the name must follow the
        // converted file and not the one received.
        EXPECT_TRUE(test::generated_name(file.filename().string(), c.prefix, c.suffix)) << file;
        EXPECT_EQ(file.parent_path(), lib.data / "videos");
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(video["title"], c.title);
        EXPECT_EQ(video["program"], c.program.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(c.program));
        EXPECT_EQ(video["release"], c.release.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(c.release));
        EXPECT_EQ(video["codec"], "h264");
        EXPECT_EQ(video["width"], 160);
        EXPECT_EQ(video["source"], "upload");
        EXPECT_GT(video["duration_seconds"].get<double>(), 1.5);
        ASSERT_TRUE(video["thumbnail_path"].is_string());
        EXPECT_TRUE(fs::exists(video["thumbnail_path"].get<std::string>()));
        // Whatever was converted is now fast start.
        EXPECT_FALSE(media::check_compatibility(media::extract_metadata(file), file).needs_normalization);
    }
    // Checked once after all cases, so that leftovers of the failed ones are caught too.
    lib.expect_no_strays();
}

TEST(LibraryImport, TheSameFileUploadedTwiceGivesTwoJobsRowsAndFiles) {
    Library lib;
    const auto clip = test::media_clip(MediaClip::h264_aac_mp4_faststart);
    const auto first = test::upload(lib.client, "/api/videos/upload", clip, "same.mp4").json()["job_id"];
    // The second upload is sent without waiting for the first job to end, so neither the spool
    // file nor the library name may depend on "same.mp4" alone.
    const auto second = test::upload(lib.client, "/api/videos/upload", clip, "same.mp4").json()["job_id"];
    EXPECT_NE(first, second);
    const auto a = test::await_job(lib.client, first);
    const auto b = test::await_job(lib.client, second);
    // The same content is not merged: each job must point to its own row, and deleting one video
    // cannot take the other's file.
    EXPECT_NE(a["result_id"], b["result_id"]);
    EXPECT_EQ(lib.client.get("/api/videos").json().size(), 2u);
    EXPECT_EQ(test::files_in(lib.data / "videos").size(), 2u);
}

TEST(LibraryImport, BackgroundUploadsTakeTheImageOrTheVideoPath) {
    Library lib;
    struct Case {
        MediaClip clip;
        std::string filename;
        std::string stage;
        std::string prefix, suffix;
        bool is_image;
        std::string error_start;
    };
    // An image keeps its format, with the extension in lower case (".PNG" becomes ".png"), and its
    // name is only the prefix and the id. A video becomes an .mp4 that also keeps its old name.
    // The same text clip is sent twice, to show that the extension picks the path: as .png it
    // fails as an image, as .webm it fails in ffprobe.
    const Case cases[] = {
        {MediaClip::png_image, "Fond bleu.PNG", "done", "bg_", ".png", true, ""},
        {MediaClip::jpeg_image, "photo.jpeg", "done", "bg_", ".jpeg", true, ""},
        {MediaClip::webp_image, "w.webp", "done", "bg_", ".webp", true, ""},
        {MediaClip::vp9_opus_webm, "boucle.webm", "done", "bg_", "_boucle.mp4", false, ""},
        {MediaClip::h264_aac_mp4_faststart, "calme.mp4", "done", "bg_", "_calme.mp4", false, ""},
        {MediaClip::text_named_mp4, "faux.png", "error", "", "", true, "Le fichier faux.png n'est pas une image valide : "},
        {MediaClip::text_named_mp4, "faux.webm", "error", "", "", false,
         "Impossible de lire le fichier vidéo avec ffprobe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        auto accepted = test::upload(lib.client, "/api/backgrounds/upload", test::media_clip(c.clip), c.filename);
        ASSERT_EQ(accepted.status, 202) << accepted.body;
        const auto job = test::await_job(lib.client, accepted.json()["job_id"].get<std::string>());
        ASSERT_EQ(job["stage"], c.stage) << job.dump();
        EXPECT_EQ(job["kind"], "background");
        if (c.stage == "error") {
            EXPECT_TRUE(job["error"].get<std::string>().starts_with(c.error_start)) << job["error"];
            continue;
        }
        const auto bg = lib.client.get("/api/backgrounds/" + std::to_string(job["result_id"].get<int>())).json();
        const fs::path file = bg["file_path"].get<std::string>();
        std::string hex;
        const auto name = file.filename().string();
        // The id is kept for the check below that an image's thumbnail is named after it.
        ASSERT_TRUE(test::generated_name(name, c.prefix, c.suffix, &hex)) << name;
        EXPECT_EQ(bg["is_image"], c.is_image);
        // The title is the uploaded name without its extension, otherwise unchanged: "Fond
        // bleu.PNG" gives "Fond bleu".
        EXPECT_EQ(bg["title"], fs::path(c.filename).stem().string());
        ASSERT_TRUE(bg["thumbnail_path"].is_string()) << bg.dump();
        const fs::path thumb = bg["thumbnail_path"].get<std::string>();
        EXPECT_TRUE(fs::exists(thumb));
        if (c.is_image) {
            // An image has no duration, which is null and not zero. A video's must be above 1.5
            // seconds, a loose bound because converting can shift the length a little.
            EXPECT_EQ(bg["duration_seconds"], nullptr);
            EXPECT_EQ(thumb.filename(), "thumb_" + hex + ".jpg");
        } else {
            EXPECT_GT(bg["duration_seconds"].get<double>(), 1.5);
            EXPECT_EQ(media::extract_metadata(file).codec, "h264");
        }
    }
    const auto list = lib.client.get("/api/backgrounds").json();
    // Seven uploads, two of them refused, leave five rows. Each job was awaited before the next
    // upload, so "calme" is surely the newest.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["title"], "calme");  // newest import first
    lib.expect_no_strays();
}

TEST(LibraryImport, UploadsWithoutAFileOrCutOffMidBodyLeaveNothing) {
    Library lib;
    const std::string boundary = "b0undary";
    // A well-formed form with a title but no file part: it must be refused at once and not create
    // a job.
    auto no_file = lib.client.request("POST", "/api/videos/upload",
                                      {{"Content-Type", "multipart/form-data; boundary=" + boundary}},
                                      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nx\r\n--" +
                                          boundary + "--\r\n");
    EXPECT_EQ(no_file.status, 422) << no_file.body;

    {
        // A separate client, so that cutting its connection leaves the one used for the checks
        // working.
        test::HttpClient cut(lib.service.port());
        const auto body = test::multipart_body(boundary, "cut.mp4", std::string(200000, 'x'));
        // Half of the body is sent while the header announces its full length, so the server is
        // still waiting for the rest when the connection ends.
        const auto partial = body.substr(0, body.size() / 2);
        cut.raw("POST /api/videos/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                    boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + partial,
                true);
    }
    // The server removes the partial spool file when the connection ends.
    EXPECT_TRUE(test::poll_until([&] { return test::files_in(lib.data / "tmp").empty(); }, std::chrono::seconds(60)))
        << ::testing::PrintToString(test::files_in(lib.data / "tmp"));
    // The job is created only once the file has arrived whole: a cut upload must not show up as a
    // failed import.
    EXPECT_TRUE(lib.client.get("/api/import-jobs").json().empty());
    EXPECT_TRUE(lib.client.get("/api/videos").json().empty());
}

TEST(LibraryImport, StartUpDeletesTemporaryLeftoversAndOnlyReportsOrphans) {
    test::TestServiceOptions options;
    // These files must be in place before the service is built, because its start is what is being
    // tested.
    options.prepare = [](const fs::path& root) {
        test::write_file(root / "data/videos/temp_abc_x.mp4", "partial");
        test::write_file(root / "data/videos/video_orphan.mp4", "orphan");
        test::write_file(root / "data/videos/sub/temp_inside.mp4", "untouched");
        test::write_file(root / "data/backgrounds/temp_def_y.mp4", "partial");
        test::write_file(root / "data/backgrounds/bg_orphan.png", "orphan");
    };
    test::TestService service(options);
    const auto data = service.root() / "data";
    // Checked right after construction: the leftovers are already gone, with no request made and
    // no pass called by the test.
    EXPECT_FALSE(fs::exists(data / "videos/temp_abc_x.mp4"));
    EXPECT_FALSE(fs::exists(data / "backgrounds/temp_def_y.mp4"));
    // The name begins like a temporary one, but the pass does not go down into subfolders.
    EXPECT_TRUE(fs::exists(data / "videos/sub/temp_inside.mp4"));
    // A file with a row, to show that the next pass leaves it out of the orphans.
    test::seed_video(service.app(), (data / "videos/video_known.mp4").string(), "Connue");
    test::write_file(data / "videos/video_known.mp4", "known");

    // A second pass on the same folders. It has no temporary file left to remove, which confirms
    // that the first one ran at start-up.
    const auto report = media::reconcile_orphaned_media(service.app().settings(), service.app().engine());
    EXPECT_TRUE(report.removed_temporaries.empty());
    const std::set<fs::path> orphans(report.orphans.begin(), report.orphans.end());
    // The known video and the file in the subfolder are missing from this set on purpose: one has
    // a row, the other is out of the pass's reach.
    EXPECT_EQ(orphans, (std::set<fs::path>{data / "videos/video_orphan.mp4", data / "backgrounds/bg_orphan.png"}));
    EXPECT_TRUE(fs::exists(data / "videos/video_orphan.mp4"));
}

TEST(LibraryImport, ADroppedFileSettlesOnlyOnceItHasContentThatStopsGrowing) {
    test::TempDir dir;
    test::write_file(dir / "empty.mp4", "");
    test::write_file(dir / "full.mp4", "content");
    // An empty file does not grow either, so a steady size is not enough: a copy may have created
    // the file and written nothing yet. A missing file must also give false and not throw.
    EXPECT_FALSE(media::wait_for_file_to_copy(dir / "empty.mp4", 1, 1.5));
    EXPECT_FALSE(media::wait_for_file_to_copy(dir / "missing.mp4", 1, 1.0));
    EXPECT_TRUE(media::wait_for_file_to_copy(dir / "full.mp4", 1, 10));
}
