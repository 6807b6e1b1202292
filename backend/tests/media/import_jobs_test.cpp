/*
 * Checks the two halves of background importing: the registry that records what each import is
 * doing, and the pool that decides which waiting import runs next. A job is created as queued,
 * moves through stages by partial updates, and disappears some time after its last update.
 * Registry tests move a hand-set clock instead of waiting. Pool tests hold the worker threads with
 * work that blocks until opened, so the contents of the queue are known when they are checked.
 */
#include "core/service/import_pool.hpp"
#include "media/import_jobs.hpp"
#include "support/held_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <thread>

namespace zm = zorvel::media;

class ImportJobs : public ::testing::Test {
protected:
    double now_ = 1'700'000'000.0;
    // The registry asks the lambda for the time on each use, so a test moves time simply by
    // changing now_, which is declared first and so is set before the registry is built.
    zm::ImportJobRegistry registry_{[this] { return now_; }};

    // Listing also applies the expiry, so this shows the jobs still alive at the current now_, in
    // creation order.
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const auto& entry : registry_.list_jobs()) {
            ids.push_back(entry.job.id);
        }
        return ids;
    }
};

TEST_F(ImportJobs, ANewJobIsQueuedWithEveryField) {
    const auto id = registry_.create_job("video", "cours.mkv", "cours");
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    // In a UUID written without hyphens, 8 and 4 digits come before the version digit, which puts
    // it at index 12.
    EXPECT_EQ(id[12], '4');  // version 4
    const auto body = zm::import_jobs_json(registry_);
    ASSERT_EQ(body.size(), 1u);
    // The whole text is compared because key order and explicit nulls are part of the answer; only
    // the random id is filled in.
    EXPECT_EQ(body[0].dump(),
              R"({"id":")" + id + R"(","kind":"video","source":"upload","filename":"cours.mkv","title":"cours",)"
              R"("stage":"queued","stage_label":"En attente","error":null,"result_id":null,)"
              R"("created_at":1700000000.0,"updated_at":1700000000.0,"queue_position":0,"progress":null,"eta_seconds":null})");
    const auto watched = registry_.create_job("radio", "piste.mp3", std::nullopt, "watched_folder");
    EXPECT_EQ(registry_.get_job(watched)->title, std::nullopt);
    EXPECT_EQ(registry_.get_job(watched)->source, "watched_folder");
    EXPECT_NE(watched, id);
}

TEST_F(ImportJobs, UpdatesMergeFieldsAndLabelTheStage) {
    const auto id = registry_.create_job("background", "fond.webm", "fond");
    struct Step {
        zm::ImportJobUpdate update;
        const char* stage;
        const char* label;
    };
    // An unknown stage is accepted and serves as its own label, as "uploading-chunks" shows. Each
    // update names just the fields it changes.
    const Step steps[] = {
        {{.stage = "probing"}, "probing", "Analyse du fichier"},
        {{.stage = "normalizing"}, "normalizing", "Réencodage"},
        {{.stage = "copying"}, "copying", "Déplacement du fichier"},
        {{.stage = "thumbnail"}, "thumbnail", "Génération de la miniature"},
        {{.stage = "extracting"}, "extracting", "Extraction de l'archive"},
        {{.stage = "saving"}, "saving", "Enregistrement"},
        {{.stage = "uploading-chunks"}, "uploading-chunks", "uploading-chunks"},
        {{.stage = "queued"}, "queued", "En attente"},  // stages may come in any order
        {{.stage = "done", .result_id = 42}, "done", "Terminé"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.stage);
        now_ += 1;
        registry_.update_job(id, step.update);
        const auto job = registry_.get_job(id);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->stage, step.stage);
        EXPECT_EQ(job->stage_label, step.label);
        // The clock moves by one second per step, so an update that forgot to renew updated_at
        // would fail at once, while created_at must not move.
        EXPECT_EQ(job->updated_at, now_);
        EXPECT_EQ(job->created_at, 1'700'000'000.0);
    }
    EXPECT_EQ(registry_.get_job(id)->result_id, 42);

    const auto failed = registry_.create_job("video", "x.mp4");
    registry_.update_job(failed, {.stage = "error", .error = "Le fichier x.mp4 est protégé par DRM et ne peut pas être lu."});
    EXPECT_EQ(registry_.get_job(failed)->stage_label, "Échec");
    EXPECT_EQ(registry_.get_job(failed)->error, "Le fichier x.mp4 est protégé par DRM et ne peut pas être lu.");
}

TEST_F(ImportJobs, UpdatesWithoutAJobChangeNothing) {
    const auto id = registry_.create_job("audio", "Cours du lundi", "Cours du lundi");
    now_ += 5;
    // Callers may report progress without a job, using an empty id; that and an unknown id must
    // neither throw nor create an entry.
    registry_.update_job("", {.stage = "done"});
    registry_.update_job("00000000000000000000000000000000", {.stage = "done"});
    const auto job = registry_.get_job(id);
    EXPECT_EQ(job->stage, "queued");
    EXPECT_EQ(job->updated_at, 1'700'000'000.0);
    EXPECT_FALSE(registry_.get_job("00000000000000000000000000000000"));
}

TEST_F(ImportJobs, QueuePositionsCountUnfinishedJobsInCreationOrder) {
    const auto a = registry_.create_job("video", "a.mp4");
    const auto done = registry_.create_job("radio", "b.mp3");
    const auto b = registry_.create_job("audio", "c");
    const auto failed = registry_.create_job("video", "d.mp4");
    const auto c = registry_.create_job("background", "e.png");
    registry_.update_job(done, {.stage = "done", .result_id = 3});
    registry_.update_job(failed, {.stage = "error", .error = "x"});
    registry_.update_job(a, {.stage = "normalizing"});

    const auto body = zm::import_jobs_json(registry_);
    ASSERT_EQ(body.size(), 5u);
    const std::vector<std::string> ids = {a, done, b, failed, c};
    // The finished and failed jobs stay in the list with a null position and take no number, so b
    // is 1 and c is 2. A job already running still counts, which is why a holds 0.
    const std::vector<nlohmann::ordered_json> positions = {0, nullptr, 1, nullptr, 2};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(body[i]["id"], ids[i]);
        EXPECT_EQ(body[i]["queue_position"], positions[i]) << i;
    }
}

TEST_F(ImportJobs, FinishedJobsExpireAfterFiveMinutes) {
    const auto id = registry_.create_job("video", "a.mp4");
    registry_.update_job(id, {.stage = "done", .result_id = 1});
    // The limit itself is included: a job goes only when its age is greater than the limit, so
    // half a second more removes it.
    now_ += zm::DONE_TTL_SECONDS;
    EXPECT_EQ(listed_ids(), std::vector<std::string>{id});  // exactly at the limit: still there
    now_ += 0.5;
    EXPECT_FALSE(registry_.get_job(id));
    EXPECT_TRUE(listed_ids().empty());
}

TEST_F(ImportJobs, AJobStuckInTheQueueExpiresAndNeverComesBack) {
    const auto stuck = registry_.create_job("video", "a.mp4");
    now_ += 1000;
    const auto later = registry_.create_job("video", "b.mp4");
    // The first job is now one second past its limit, while the second is 1000 seconds younger and
    // still alive.
    now_ += zm::ACTIVE_TTL_SECONDS - 1000 + 1;
    // Expired but not yet purged: already invisible, and its updates are ignored.
    EXPECT_FALSE(registry_.get_job(stuck));
    // If this were applied, it would renew updated_at and bring the expired job back as finished.
    registry_.update_job(stuck, {.stage = "done", .result_id = 9});
    EXPECT_EQ(listed_ids(), std::vector<std::string>{later});
    registry_.update_job(stuck, {.stage = "error", .error = "trop tard"});
    EXPECT_EQ(listed_ids(), std::vector<std::string>{later});
    // The expired job no longer holds a place, so the later one moves up to 0.
    EXPECT_EQ(registry_.list_jobs().front().queue_position, 0);
}

TEST_F(ImportJobs, AnUpdateKeepsAnActiveJobAlive) {
    const auto id = registry_.create_job("video", "a.mp4");
    now_ += zm::ACTIVE_TTL_SECONDS - 1;
    registry_.update_job(id, {.stage = "normalizing"});
    // Almost two full limits have passed since creation, but less than one since the update: the
    // age is counted from updated_at, so a long conversion that keeps reporting does not expire.
    now_ += zm::ACTIVE_TTL_SECONDS - 1;
    EXPECT_EQ(listed_ids(), std::vector<std::string>{id});
}

TEST(ImportJobsConcurrency, WritersAndListersOnManyThreads) {
    zm::ImportJobRegistry registry;
    constexpr int THREADS = 4;
    constexpr int JOBS = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&registry, t] {
            for (int i = 0; i < JOBS; ++i) {
                const auto id = registry.create_job("radio", "f" + std::to_string(i));
                registry.update_job(id, {.stage = "saving"});
                // Adding t makes the threads differ, so at the same index some finish with "done"
                // and others with "error"; both must count as finished.
                registry.update_job(id, {.stage = (i + t) % 2 ? "done" : "error", .result_id = i});
                if (i % 20 == 0) {
                    (void)registry.list_jobs();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Read only after the joins, so the count is exact: 4 threads with 200 jobs make 800, and a
    // lost insert or a repeated id would lower it.
    const auto listing = registry.list_jobs();
    EXPECT_EQ(listing.size(), static_cast<std::size_t>(THREADS * JOBS));
    for (const auto& entry : listing) {
        EXPECT_TRUE(entry.job.finished());
        EXPECT_FALSE(entry.queue_position);
    }
}

TEST_F(ImportJobs, AForgottenJobLeavesTheListingAndTheQueuePositions) {
    const auto first = registry_.create_job("video", "parti.mp4", std::nullopt, "watched_folder");
    const auto second = registry_.create_job("video", "reste.mp4");
    registry_.forget_job(first);
    // Forgetting an empty or unknown id is allowed and does nothing.
    registry_.forget_job("");
    registry_.forget_job("unknown");
    EXPECT_EQ(listed_ids(), std::vector<std::string>{second});
    EXPECT_EQ(registry_.list_jobs()[0].queue_position, 0);
    EXPECT_FALSE(registry_.get_job(first));
    // A worker may still report on a job that was forgotten meanwhile; its update must not create
    // the entry again.
    registry_.update_job(first, {.stage = "done"});
    EXPECT_EQ(listed_ids(), std::vector<std::string>{second});
}

TEST_F(ImportJobs, AConversionShowsHowFarItIsUntilTheStageChanges) {
    const auto id = registry_.create_job("video", "cours.mkv", "cours");
    registry_.update_job(id, {.stage = "normalizing"});
    // An update with a reading alone leaves the stage as it is. The listing rounds the share to
    // one decimal, 42.26 to 42.3, and the time left to whole seconds, 17.4 to 17.
    registry_.update_job(id, {.progress = zm::ConversionProgress{42.26, 17.4}});
    auto body = zm::import_jobs_json(registry_);
    EXPECT_EQ(body[0]["progress"], 42.3);
    EXPECT_EQ(body[0]["eta_seconds"], 17.0);

    // A reading without a known speed leaves the time left unknown.
    registry_.update_job(id, {.progress = zm::ConversionProgress{50, std::nullopt}});
    body = zm::import_jobs_json(registry_);
    EXPECT_EQ(body[0]["progress"], 50.0);
    EXPECT_TRUE(body[0]["eta_seconds"].is_null());

    // The same stage again keeps the reading; the next stage has none.
    registry_.update_job(id, {.stage = "normalizing"});
    EXPECT_EQ(zm::import_jobs_json(registry_)[0]["progress"], 50.0);
    registry_.update_job(id, {.stage = "thumbnail"});
    body = zm::import_jobs_json(registry_);
    EXPECT_TRUE(body[0]["progress"].is_null());
    EXPECT_TRUE(body[0]["eta_seconds"].is_null());
}

// The import pools in front of the jobs: which waiting work a free thread takes.
namespace {

using zorvel::core::ImportOrigin;
using zorvel::core::ImportPool;

}  // namespace

TEST(ImportPool, APersonsWorkGoesFirstAndFolderImportsFollowInArrivalOrder) {
    // These are declared before the pool, so they outlive its thread, which uses them until the
    // pool's end.
    std::mutex mutex;
    std::vector<std::string> ran;
    std::promise<void> all_ran;
    zorvel::test::HeldWork busy;
    {
        ImportPool pool(1);
        pool.post(ImportOrigin::person, busy.work());
        // Without this wait the blocking work might still be in the queue, and the count of
        // waiting work below could be 6 instead of 5.
        busy.await_entered();
        const std::vector<std::pair<ImportOrigin, std::string>> posted{
            {ImportOrigin::folder, "dossier 1"}, {ImportOrigin::folder, "dossier 2"}, {ImportOrigin::person, "upload 1"},
            {ImportOrigin::folder, "dossier 3"}, {ImportOrigin::person, "upload 2"}};
        for (const auto& [origin, name] : posted) {
            // Each task has its own copy of the name, since it runs after the loop has moved on.
            pool.post(origin, [&, name = name] {
                std::lock_guard lock(mutex);
                ran.push_back(name);
                // The size is tested under the lock, so exactly one task sees 5; setting the
                // promise twice would throw.
                if (ran.size() == 5) all_ran.set_value();
            });
        }
        EXPECT_EQ(pool.waiting(), 5u);
        busy.open();
        all_ran.get_future().wait();
        EXPECT_EQ(pool.waiting(), 0u);
    }
    // The pool has ended with its block, so the list can be read without the lock. Both uploads
    // passed the folders posted before them, and each group kept its own order.
    EXPECT_EQ(ran, (std::vector<std::string>{"upload 1", "upload 2", "dossier 1", "dossier 2", "dossier 3"}));
}

TEST(ImportPool, RunsAsManyAtATimeAsItHasThreads) {
    ImportPool pool(2);
    zorvel::test::HeldWork first, second, third;
    pool.post(ImportOrigin::folder, first.work());
    pool.post(ImportOrigin::folder, second.work());
    // Both works must have entered before the third is posted, or a free thread could take it and
    // the checks below would depend on timing.
    first.await_entered();
    second.await_entered();
    pool.post(ImportOrigin::person, third.work());
    // Both threads are held: the third waits, whoever asked for it.
    EXPECT_FALSE(third.entered());
    EXPECT_EQ(pool.waiting(), 1u);
    second.open();
    // One freed thread is enough for the third work to start, while the first is still held.
    third.await_entered();
    EXPECT_EQ(pool.waiting(), 0u);
}

TEST(ImportPool, AStopDropsTheWaitingWorkAndRefusesMore) {
    std::atomic<int> ran{0};
    zorvel::test::HeldWork busy;
    {
        ImportPool pool(1);
        pool.post(ImportOrigin::person, busy.work());
        busy.await_entered();
        pool.post(ImportOrigin::folder, [&] { ++ran; });
        pool.post(ImportOrigin::person, [&] { ++ran; });
        // The running work is opened only further down by this same thread, so stop() has to
        // return without waiting for it; otherwise the test would hang here.
        pool.stop();
        EXPECT_EQ(pool.waiting(), 0u);
        // Work posted after a stop is dropped silently: no exception, and nothing is left waiting.
        pool.post(ImportOrigin::person, [&] { ++ran; });
        EXPECT_EQ(pool.waiting(), 0u);
        // The running work ends by itself; the pool's end waits for it.
        busy.open();
    }
    // Checked after the pool has ended, when no thread is left that could still run one of the
    // three dropped tasks.
    EXPECT_EQ(ran, 0);
}
