// The watched import folders against the running service: files and course folders dropped as a
// person or a file share does it, and folders that go away while the service runs.

#include "core/service/worker_pools.hpp"
#include "media/watched/watched_service.hpp"
#include "support/held_work.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace zorvel::test {
namespace {

namespace fs = std::filesystem;
using test::MediaClip;

// Starts a whole service for one test and keeps its watched paths at hand. The members initialise
// in the order written: the client and settings come from the service and the paths from the
// settings, so service has to stay first.
struct Watched {
    TestService service{watched_service_options()};
    HttpClient client = service.client();
    config::Settings& settings = service.app().settings();
    fs::path videos = settings.watch_dir;
    fs::path backgrounds = settings.backgrounds_watch_dir;
    fs::path courses = settings.audio_watch_dir;
    fs::path radio = settings.radio_watch_dir;

    // Reads one record straight from the database, past the HTTP interface, and gives nothing when
    // the id is unknown. A table name cannot be bound as a parameter, so it is joined into the
    // statement and must come from the test itself; the id is bound.
    std::optional<db::Row> row(const std::string& table, std::int64_t id) {
        db::Session session(service.app().engine());
        return session.query_one("SELECT * FROM " + table + " WHERE id = ?", {id});
    }
    // Read anew at each call, so lines written since the last call are included.
    std::string technical_log() { return read_file(settings.technical_log_path()); }
    nlohmann::ordered_json health() { return client.get("/api/health").json(); }
};

TEST(WatchedFolders, StartCreatesTheFourFoldersAndReportsThemWatched) {
    Watched w;
    for (const auto& dir : {w.videos, w.backgrounds, w.courses, w.radio}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
        // Read right after the start without waiting: the line for each folder has to be in the
        // log by the time the service is up.
        EXPECT_NE(w.technical_log().find("Watcher : Initialisation sur " + dir.string()), std::string::npos) << dir;
    }
    const auto answer = w.client.get("/api/health");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json()["components"]["watcher"], "ok");
    // The list of folders is part of the answer only while some folder cannot be watched.
    EXPECT_FALSE(answer.json()["components"].contains("watcher_folders"));
}

TEST(WatchedFolders, HiddenFilesWrongTypesAndFoldersInTheVideoFolderAreIgnoredWithoutALine) {
    Watched w;
    const auto clip = media_clip(MediaClip::h264_aac_mp4_faststart);
    fs::copy_file(clip, w.videos / ".hidden.mp4");
    write_file(w.videos / "notes.txt", "pas une vidéo");
    fs::copy_file(media_clip(MediaClip::vp9_opus_webm), w.videos / "clip.webm");
    // A directory with a video suffix: the name alone must not be enough to start an import.
    fs::create_directory(w.videos / "dossier.mp4");
    // Events are handled in order: once the last file is imported, the others have been seen.
    fs::copy_file(clip, w.videos / "marker.mp4");
    const auto job = await_finished_job(w.client, "marker.mp4");
    EXPECT_EQ(job["stage"], "done");

    // The single job is marker.mp4's, so none of the four other entries got one.
    EXPECT_EQ(w.client.get("/api/import-jobs").json().size(), 1u);
    // marker.mp4 is missing from the set because its import took it out of the folder; dossier.mp4
    // is a directory and not a file.
    EXPECT_EQ(files_in(w.videos), (std::set<std::string>{".hidden.mp4", "notes.txt", "clip.webm"}));
    const auto log = w.technical_log();
    EXPECT_NE(log.find("Watcher : Cours détecté dans le dossier surveillé : marker.mp4"), std::string::npos);
    for (const auto* name : {".hidden.mp4", "notes.txt", "clip.webm", "dossier.mp4"})
        EXPECT_EQ(log.find("détecté dans le dossier surveillé : " + std::string(name)), std::string::npos) << name;
}

TEST(WatchedFolders, ASlowCopyWaitsWithItsJobQueuedAndDoesNotHoldAnUploadMadeMeanwhile) {
    Watched w;
    const auto clip = media_clip(MediaClip::h264_aac_mp4_faststart);
    // Goes on writing in the background until finish() is called, which keeps the file from
    // settling.
    SlowCopy copy(clip, w.videos / "TALVO 101 Lent.mp4");

    const auto waiting = await_value([&] { return job_named(w.client, "TALVO 101 Lent.mp4"); }, "the watched job");
    ASSERT_TRUE(waiting);
    EXPECT_EQ((*waiting)["kind"], "video");
    EXPECT_EQ((*waiting)["source"], "watched_folder");
    // No title is set while the job waits; the finished video gets one from the file name, here
    // "TALVO 101 Lent" without the suffix.
    EXPECT_TRUE((*waiting)["title"].is_null());
    EXPECT_EQ((*waiting)["stage"], "queued");
    EXPECT_EQ((*waiting)["stage_label"], "En attente");

    // The single transcoding thread is free while the copy goes on.
    const auto upload_job = upload(w.client, "/api/videos/upload", clip, "upload.mp4").json()["job_id"];
    EXPECT_EQ(await_job(w.client, upload_job)["stage"], "done");
    // Still queued after another import has run to its end, so the upload did not merely slip in
    // before the wait began.
    EXPECT_EQ((*job_named(w.client, "TALVO 101 Lent.mp4"))["stage"], "queued");

    copy.finish();
    const auto job = await_finished_job(w.client, "TALVO 101 Lent.mp4");
    ASSERT_EQ(job["stage"], "done") << job.dump();
    const auto video = w.row("videos", job["result_id"].get<std::int64_t>());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->get_text("source"), "watched_folder");
    EXPECT_EQ(video->get_text("title"), "TALVO 101 Lent");
    // Equal sizes mean that the import took the finished file and not the part present when the
    // job appeared.
    EXPECT_EQ(fs::file_size(video->get_text("file_path")), fs::file_size(clip));
    EXPECT_TRUE(files_in(w.videos).empty());
}

TEST(WatchedFolders, FilesMovedInOrRenamedInPlaceAreImported) {
    Watched w;
    // Lies under the service's own root, beside the watched folders, because a rename works only
    // within one file system. The file then appears complete in a single step.
    const auto staging = w.service.root() / "staging";
    fs::create_directories(staging);
    fs::copy_file(media_clip(MediaClip::h264_aac_mkv), staging / "moved.mkv");
    // A share that writes under a temporary name and renames the file once it is complete.
    copy_in_chunks(media_clip(MediaClip::h264_aac_mp4_faststart), w.videos / "renamed.mp4.part");
    fs::rename(staging / "moved.mkv", w.videos / "moved.mkv");
    // Until this rename the name ends in .part, which is no accepted type; the new name is what
    // makes it a video to import.
    fs::rename(w.videos / "renamed.mp4.part", w.videos / "renamed.mp4");

    for (const auto* name : {"moved.mkv", "renamed.mp4"}) {
        const auto job = await_finished_job(w.client, name);
        EXPECT_EQ(job["stage"], "done") << name << ": " << job.dump();
    }
    // Two jobs and not three: the temporary name never led to a job of its own.
    EXPECT_EQ(w.client.get("/api/import-jobs").json().size(), 2u);
    EXPECT_TRUE(files_in(w.videos).empty());
}

TEST(WatchedFolders, TheBackgroundFolderTakesAnimationsAndStillImages) {
    Watched w;
    copy_in_chunks(media_clip(MediaClip::vp9_opus_webm), w.backgrounds / "vagues.webm");
    copy_in_chunks(media_clip(MediaClip::png_image), w.backgrounds / "logo_fond.png");
    write_file(w.backgrounds / "lisez-moi.txt", "ignoré");

    struct Expected {
        // The suffix is that of the stored file: the WebM animation is converted to MP4, while the
        // PNG stays a PNG. In the title an underscore becomes a space, so logo_fond gives "logo
        // fond".
        std::string name, title, suffix;
        // A still image has no duration, and its column has to be null rather than 0.
        bool has_duration;
    };
    for (const auto& e : std::vector<Expected>{{"vagues.webm", "vagues", ".mp4", true},
                                               {"logo_fond.png", "logo fond", ".png", false}}) {
        const auto job = await_finished_job(w.client, e.name);
        ASSERT_EQ(job["stage"], "done") << e.name << ": " << job.dump();
        EXPECT_EQ(job["kind"], "background");
        const auto background = w.row("backgrounds", job["result_id"].get<std::int64_t>());
        ASSERT_TRUE(background);
        EXPECT_EQ(background->get_text("title"), e.title);
        EXPECT_TRUE(background->get_text("file_path").ends_with(e.suffix)) << background->get_text("file_path");
        EXPECT_EQ(!background->is_null("duration_seconds"), e.has_duration) << e.name;
    }
    EXPECT_EQ(files_in(w.backgrounds), std::set<std::string>{"lisez-moi.txt"});
}

TEST(WatchedFolders, ACourseSubfolderFilledFileByFileBecomesOneCourseAndDisappears) {
    Watched w;
    fs::copy_file(media_clip(MediaClip::mp3_1s), w.courses / "seul.mp3");
    // Both separators become spaces in the title, giving "TALVO 101 Hills", and the program is
    // recognised from the same name.
    const auto course_dir = w.courses / "TALVO_101-Hills";
    fs::create_directory(course_dir);
    // Written before track 01 on purpose: the order of the tracks must come from their names and
    // not from their arrival.
    copy_in_chunks(media_clip(MediaClip::mp3_2s), course_dir / "02 - Climb.mp3");
    copy_in_chunks(media_clip(MediaClip::mp3_1s), course_dir / "01 - Warm Up.mp3");
    copy_in_chunks(media_clip(MediaClip::png_image), course_dir / "cover.png");
    // Arrives after the cover, when the folder already holds tracks. Each new file changes the
    // folder's total size and starts the settling count again, which is what keeps the course from
    // being imported with two tracks.
    copy_in_chunks(media_clip(MediaClip::mp3_3s), course_dir / "03 - Cool Down.mp3");

    const auto job = await_finished_job(w.client, "TALVO_101-Hills");
    ASSERT_EQ(job["stage"], "done") << job.dump();
    EXPECT_EQ(job["kind"], "audio");
    EXPECT_EQ(job["source"], "watched_folder");
    const auto course = w.client.get("/api/audio/" + std::to_string(job["result_id"].get<std::int64_t>())).json();
    EXPECT_EQ(course["title"], "TALVO 101 Hills");
    EXPECT_EQ(course["program"], "TALVO");
    // Has to be an ASSERT because the checks below index the tracks up to 2. The count also shows
    // that cover.png did not become a track.
    ASSERT_EQ(course["tracks"].size(), 3u) << course.dump();
    // The leading number and dash are dropped: "01 - Warm Up.mp3" gives "Warm Up".
    EXPECT_EQ(course["tracks"][0]["title"], "Warm Up");
    EXPECT_EQ(course["tracks"][2]["title"], "Cool Down");
    EXPECT_FALSE(fs::exists(course_dir));
    // A file dropped directly into the course folder is not a course.
    EXPECT_EQ(files_in(w.courses), std::set<std::string>{"seul.mp3"});
    // The lone MP3 has no job either, not even a failed one.
    EXPECT_EQ(w.client.get("/api/import-jobs").json().size(), 1u);
}

TEST(WatchedFolders, ACourseSubfolderWithoutMp3EndsInErrorAndStays) {
    Watched w;
    const auto course_dir = w.courses / "vide";
    fs::create_directory(course_dir);
    // The image gives the folder a size above 0. An empty folder would not settle, and the import
    // that reports the missing MP3 files would not be reached.
    copy_in_chunks(media_clip(MediaClip::png_image), course_dir / "cover.png");
    const auto job = await_finished_job(w.client, "vide");
    EXPECT_EQ(job["stage"], "error");
    EXPECT_EQ(job["error"], "Le dossier vide ne contient aucun fichier MP3.");
    // A failed import removes nothing, so the person can add the missing files.
    EXPECT_EQ(files_in(course_dir), std::set<std::string>{"cover.png"});
    EXPECT_NE(w.technical_log().find("Watcher : Échec de l'import automatique du cours audio vide : Le dossier vide "
                                     "ne contient aucun fichier MP3."),
              std::string::npos);
}

TEST(WatchedFolders, AFileThatVanishesWhileArrivingLeavesNoJob) {
    Watched w;
    SlowCopy copy(media_clip(MediaClip::h264_aac_mp4_faststart), w.videos / "parti.mp4");
    // The move below must come after the watcher has taken the file up; otherwise the test would
    // pass without a job ever having existed.
    ASSERT_TRUE(await_value([&] { return job_named(w.client, "parti.mp4"); }, "the watched job"));
    // Moved away in the middle of the copy (the copy goes on at its new place).
    fs::rename(w.videos / "parti.mp4", w.service.root() / "parti.mp4");
    // The job disappears from the list instead of ending in error, since a file taken away is not
    // a failed import.
    await_value([&] { return !job_named(w.client, "parti.mp4"); }, "the job to be dropped");
    EXPECT_TRUE(w.client.get("/api/import-jobs").json().empty());
}

TEST(WatchedFolders, AnUploadMadeWhileAFolderBacklogWaitsGoesBeforeTheRestOfIt) {
    Watched w;
    auto& transcoding = w.service.app().pools().ffmpeg_executor;
    // The single transcoding thread is busy, as with a long conversion, while a share drops a backlog.
    zorvel::test::HeldWork busy, behind_upload;
    // Takes the only transcoding thread and keeps it until open() is called.
    transcoding.post(core::ImportOrigin::person, busy.work());
    // Once entered, this work is no longer waiting, so the queue counts below contain nothing but
    // the imports.
    ASSERT_TRUE(busy.await_entered(std::chrono::seconds(120))) << "the held thread";
    const std::vector<std::string> dropped{"fond1.png", "fond2.png", "fond3.png"};
    for (const auto& name : dropped) fs::copy_file(media_clip(MediaClip::png_image), w.backgrounds / name);
    // A watched file reaches this queue only after it has settled, so the test waits until all
    // three are in it before uploading.
    ASSERT_TRUE(await_value([&] { return transcoding.waiting() == dropped.size(); }, "the backlog in the queue"));

    // A person uploads meanwhile; more work of a person goes in behind that upload.
    const auto upload_job =
        upload(w.client, "/api/backgrounds/upload", media_clip(MediaClip::png_image), "affiche.png").json()["job_id"];
    // Three watched images plus the upload make four.
    ASSERT_TRUE(await_value([&] { return transcoding.waiting() == dropped.size() + 1; }, "the upload in the queue"));
    // Posted only once the upload is known to be queued, which fixes its place: behind the upload,
    // yet ahead of the watched files.
    transcoding.post(core::ImportOrigin::person, behind_upload.work());
    busy.open();

    // The thread takes the upload, then the person's work behind it: the backlog has not moved.
    ASSERT_TRUE(behind_upload.await_entered(std::chrono::seconds(120))) << "the work behind the upload";
    // behind_upload now holds the only thread, so the stages cannot change while they are read.
    // The upload has to be done, and a watched file in any stage but queued would have jumped
    // ahead.
    const auto jobs = w.client.get("/api/import-jobs").json();
    for (const auto& job : jobs) {
        if (job["id"] == upload_job) {
            EXPECT_EQ(job["stage"], "done") << job.dump();
        } else {
            EXPECT_EQ(job["source"], "watched_folder") << job.dump();
            EXPECT_EQ(job["stage"], "queued") << job.dump();
        }
    }
    // The two held works were posted straight to the executor and have no import job, so the list
    // has 3 + 1 entries.
    EXPECT_EQ(jobs.size(), dropped.size() + 1);
    // Without this the thread would stay held and the watched files below would never finish.
    behind_upload.open();
    // Then the backlog, in the order it arrived.
    for (const auto& name : dropped) EXPECT_EQ(await_finished_job(w.client, name)["stage"], "done") << name;
}

// One case for each of the four folders. Every case drops a symbolic link, waits for its import,
// then checks that the library holds a regular file and that the linked original still has its
// content.
TEST(WatchedFolders, LinksDroppedIntoTheFoldersBringTheirContentNeverTheLink) {
    Watched w;
    const auto elsewhere = w.service.root() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        std::string job;       // the job's name: the link's, or the course folder's
        fs::path link;         // where the link is dropped
        MediaClip clip;
        // Also tells the course apart from the single files: audio_tracks is the mark for a link
        // that sits inside a folder.
        std::string table;     // where the imported file's path is recorded
        std::string library;   // the directory it must be in
    };
    const auto& s = w.settings;
    const auto course = w.courses / "Cours lié";
    const std::vector<Case> cases{
        {"lien.mp4", w.videos / "lien.mp4", MediaClip::h264_aac_mp4_faststart, "videos", s.media_dir},
        {"lien.png", w.backgrounds / "lien.png", MediaClip::png_image, "backgrounds", s.backgrounds_dir},
        {"lien.mp3", w.radio / "lien.mp3", MediaClip::mp3_2s, "radio_tracks", s.radio_dir},
        {"Cours lié", course / "01 - Intro.mp3", MediaClip::mp3_1s, "audio_tracks", s.audio_dir},
    };
    // The course folder is made elsewhere with its link inside and moved in whole, as a share does.
    const auto staged_course = elsewhere / "Cours lié";
    fs::create_directories(staged_course);
    for (const auto& c : cases) {
        const auto original = elsewhere / ("original-" + c.link.filename().string());
        fs::copy_file(media_clip(c.clip), original);
        // The three single links go straight into their watched folders; the course's link goes
        // into the folder still being prepared elsewhere.
        const auto link = c.table == "audio_tracks" ? staged_course / c.link.filename() : c.link;
        fs::create_symlink(original, link);
    }
    // Moves folder and link in one step, so the watcher cannot come upon the course while it is
    // still empty.
    fs::rename(staged_course, course);

    for (const auto& c : cases) {
        const auto job = await_finished_job(w.client, c.job);
        ASSERT_EQ(job["stage"], "done") << c.job << ": " << job.dump();
        // The job's result_id is the course's id, while the path is recorded on its track, so the
        // track is looked up by the course it belongs to. For the other tables the id is that of
        // the record itself.
        const auto where = c.table == "audio_tracks" ? "audio_course_id" : "id";
        db::Session session(w.service.app().engine());
        const auto row = session.query_one("SELECT file_path FROM " + c.table + " WHERE " + where + " = ?",
                                           {job["result_id"].get<std::int64_t>()});
        ASSERT_TRUE(row) << c.job;
        const fs::path stored = row->get_text("file_path");
        // symlink_status looks at the entry without following it. The check below follows links
        // and would accept a link to a regular file, so both are needed.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(stored))) << c.job << ": " << stored;
        EXPECT_TRUE(fs::is_regular_file(stored)) << c.job << ": " << stored;
        // Both paths are resolved first, so that a link in the folders above them, such as in the
        // temporary directory, cannot make equal places look different.
        const auto library = fs::weakly_canonical(c.library);
        const auto in_library = fs::weakly_canonical(stored);
        // Compares component by component; reaching the end of library means that it is a whole
        // prefix. For a library /a/media, /a/media/x.mp4 passes, while /a/media2/x.mp4 stops at
        // the second component, which a plain text prefix would miss.
        EXPECT_EQ(std::mismatch(library.begin(), library.end(), in_library.begin(), in_library.end()).first,
                  library.end())
            << c.job << ": " << in_library;
        // The link left the folder; the file it named is untouched.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.link))) << c.job;
        const auto original = elsewhere / ("original-" + c.link.filename().string());
        // Catches an import that moved, emptied or converted the linked file in place.
        EXPECT_EQ(read_file(original), read_file(media_clip(c.clip))) << c.job;
    }
}

TEST(WatchedFolders, ARemovedFolderShowsDegradedThenRecoversWhenItIsBack) {
    Watched w;
    fs::remove_all(w.videos);
    const auto degraded = await_value(
        [&]() -> std::optional<nlohmann::ordered_json> {
            auto body = w.health();
            if (body["components"]["watcher"] == "degraded") return body;
            return std::nullopt;
        },
        "a degraded watcher");
    ASSERT_TRUE(degraded);
    // A lost folder degrades only the watcher: the service as a whole still reports "ok" and
    // answers 200.
    EXPECT_EQ((*degraded)["status"], "ok");
    EXPECT_EQ(w.client.get("/api/health").status, 200);
    // Only the removed folder is listed, so the three others are still being watched.
    EXPECT_EQ((*degraded)["components"]["watcher_folders"], nlohmann::ordered_json::array({w.videos.string()}));
    EXPECT_NE(w.technical_log().find("Watcher : Le dossier " + w.videos.string() + " ne peut plus être surveillé"),
              std::string::npos);

    fs::create_directories(w.videos);
    // The watcher takes the folder up again by itself, without a restart. Waiting for this first
    // means that the file below is dropped into a folder known to be watched.
    await_value([&] { return w.health()["components"]["watcher"] == "ok"; }, "the watcher to recover");
    // A complete import proves that events from the new folder arrive, which the health answer
    // alone would not show.
    fs::copy_file(media_clip(MediaClip::h264_aac_mp4_faststart), w.videos / "retour.mp4");
    EXPECT_EQ(await_finished_job(w.client, "retour.mp4")["stage"], "done");
}

}  // namespace
}  // namespace zorvel::test
