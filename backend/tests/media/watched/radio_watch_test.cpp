// The radio folder's handler with the import stood in for: which files it takes, that the job
// comes only once the file has arrived, how a failure ends it, and a build without the import.

#include "core/db/support/log_capture.hpp"
#include "media/media_error.hpp"
#include "media/watched/watched_folders.hpp"
#include "media/watched/watched_service.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <gtest/gtest.h>

namespace zorvel::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a real WatchedFolders on temporary folders, with a small thread pool for its work and a
// lambda in place of the radio import. The lambda uses the mutex and the list of this object from
// pool threads, so the destructor has to end that work before the members go.
struct RadioFolder {
    test::TempDir temp{"zorvel-radio-watch"};
    config::Settings settings;
    ImportJobRegistry jobs;
    boost::asio::thread_pool pool{2};
    // Guards imported, which pool threads fill while the test thread reads it.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::uintmax_t>> imported;  // name, size when imported
    std::unique_ptr<WatchedFolders> watched;
    fs::path radio;

    // Without with_import the import stays default-constructed, which is how a build lacking it is
    // represented.
    explicit RadioFolder(bool with_import) {
        // Moves the four watched folders under the temporary one and keeps only their last path
        // component: a setting ending in "radio" becomes "radio" inside temp. The last components
        // must therefore differ.
        for (auto* dir : {&settings.watch_dir, &settings.backgrounds_watch_dir, &settings.audio_watch_dir,
                          &settings.radio_watch_dir})
            *dir = (temp.path() / fs::path(*dir).filename()).string();
        radio = settings.radio_watch_dir;
        RadioFileImport import;
        if (with_import) {
            import = [this](const ImportContext&, const fs::path& file, const std::string&) -> std::optional<std::int64_t> {
                const auto name = file.filename().string();
                // Thrown before anything is recorded or removed, so a failing file stays in the
                // folder and out of imported.
                if (name.starts_with("mauvais")) throw MediaError("Transcodage échoué pour " + name);
                std::lock_guard lock(mutex);
                // The size is read before the removal; it later proves that the file was complete
                // when the import got it.
                imported.emplace_back(name, fs::file_size(file));
                fs::remove(file);
                // An arbitrary id that the test expects to find again as the job's result_id.
                return 42;
            };
        }
        // Both executors share this one pool.
        const auto post = [this](std::function<void()> work) { boost::asio::post(pool, std::move(work)); };
        watched = std::make_unique<WatchedFolders>(WatchedFoldersDeps{
            .settings = settings,
            .engine = nullptr,
            .jobs = jobs,
            .run_on_ffmpeg = post,
            .run_on_io = post,
            .import_radio_file = std::move(import),
            .timing = {.settling = {.stable_checks = 3, .interval = 300ms, .unreadable_retry = 100ms, .timeout = 120s},
                       .retry_interval = 100ms}});
        // Creates the watched folders too, so the tests can drop files as soon as the constructor
        // returns.
        watched->start_watcher();
    }
    ~RadioFolder() {
        // Stopping comes first so that the watcher hands out no new work; join then waits for what
        // the pool still runs.
        watched->stop_watcher();
        pool.join();
    }

    // Gives a copy of the job once it has ended, whether in "done" or in "error", and nothing
    // while it is missing or under way.
    std::optional<ImportJob> finished_job(const std::string& filename) {
        for (const auto& listed : jobs.list_jobs())
            if (listed.job.filename == filename && listed.job.finished()) return listed.job;
        return std::nullopt;
    }
};

TEST(RadioWatchFolder, TakesAudioFilesOnceArrivedAndEndsTheirJobs) {
    RadioFolder f(true);
    const auto clip = test::media_clip(test::MediaClip::wav_1s);
    // Neither the text file nor the hidden one may get a job; the count of three at the end checks
    // this.
    test::write_file(f.radio / "lisez-moi.txt", "ignoré");
    fs::copy_file(clip, f.radio / ".cachée.mp3");
    {
        test::SlowCopy copy(clip, f.radio / "chanson.wma");
        // Dropped after the slow copy has begun, yet finished first: a file still arriving must
        // not hold up a complete one.
        fs::copy_file(clip, f.radio / "autre.mp3");
        ASSERT_TRUE(test::await_value([&] { return f.finished_job("autre.mp3"); }, "the complete file's job"));
        // The file still arriving has no job yet: it gets one once it has settled.
        for (const auto& listed : f.jobs.list_jobs()) EXPECT_NE(listed.job.filename, "chanson.wma");
    }
    fs::copy_file(clip, f.radio / "mauvais.flac");
    const auto done = test::await_value([&] { return f.finished_job("chanson.wma"); }, "the radio job");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->stage, "done");
    EXPECT_EQ(done->kind, "radio");
    EXPECT_EQ(done->source, "watched_folder");
    EXPECT_EQ(done->result_id, 42);
    const auto failed = test::await_value([&] { return f.finished_job("mauvais.flac"); }, "the failed job");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->stage, "error");
    EXPECT_EQ(failed->error, "Transcodage échoué pour mauvais.flac");

    std::lock_guard lock(f.mutex);
    const auto size = fs::file_size(clip);
    // The order shows that autre.mp3 overtook the slow copy, and the full sizes show that neither
    // was imported half written.
    EXPECT_EQ(f.imported, (std::vector<std::pair<std::string, std::uintmax_t>>{{"autre.mp3", size}, {"chanson.wma", size}}));
    EXPECT_EQ(f.jobs.list_jobs().size(), 3u);
    EXPECT_EQ(test::files_in(f.radio), (std::set<std::string>{"lisez-moi.txt", ".cachée.mp3", "mauvais.flac"}));
}

TEST(RadioWatchFolder, WithoutTheImportAFileIsReportedAndLeftInPlace) {
    // Made before the folder so that it hears the watcher from its start and outlives it.
    testing::LogCapture log("zorvel.watcher");
    RadioFolder f(false);
    fs::copy_file(test::media_clip(test::MediaClip::wav_1s), f.radio / "chanson.mp3");
    const auto line = "Watcher : L'import radio depuis le dossier surveillé n'est pas disponible dans cette version ; "
                      "chanson.mp3 reste dans le dossier.";
    test::await_value(
        [&] {
            const auto warnings = log.messages(spdlog::level::warn);
            return std::find(warnings.begin(), warnings.end(), line) != warnings.end();
        },
        "the warning");
    // Checked only after the warning, since an empty list before it could just mean that the file
    // had not been handled yet.
    EXPECT_TRUE(f.jobs.list_jobs().empty());
    EXPECT_TRUE(fs::exists(f.radio / "chanson.mp3"));
}

}  // namespace
}  // namespace zorvel::media
