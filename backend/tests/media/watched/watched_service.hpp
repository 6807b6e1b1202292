#pragma once
//! The real service with short settling waits, and files dropped into its watched folders the
//! way a person or a file share does it.

#include "fixtures/test_media.hpp"
#include "media/library_service.hpp"
#include "support/poll.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace zorvel::test {

inline TestServiceOptions watched_service_options() {
    TestServiceOptions options;
    options.configure = [](app::ApplicationOptions& o) {
        using namespace std::chrono_literals;
        // Three equal readings 300 ms apart: long beside a chunk written every 20 ms, short beside
        // the 300 s the studio waits.
        o.watch_timing.settling = {.stable_checks = 3, .interval = 300ms, .unreadable_retry = 100ms, .timeout = 120s};
        o.watch_timing.retry_interval = 100ms;
    };
    return options;
}

/// Polls `what` until it answers a value (bounded); fails the test, naming `description`, on time-out.
template <typename F>
auto await_value(F what, const std::string& description, std::chrono::seconds limit = std::chrono::seconds(120))
    -> decltype(what()) {
    auto value = poll_for(what, limit, std::chrono::milliseconds(50));
    if (!value) ADD_FAILURE() << "still waiting for " << description;
    return value;
}

/// The job listed for this watched file or folder name, if any.
inline std::optional<nlohmann::ordered_json> job_named(HttpClient& client, const std::string& filename) {
    for (const auto& job : client.get("/api/import-jobs").json())
        if (job["filename"] == filename) return job;
    return std::nullopt;
}

/// Waits until the job of this name has finished and returns it.
inline nlohmann::ordered_json await_finished_job(HttpClient& client, const std::string& filename) {
    auto job = await_value(
        [&]() -> std::optional<nlohmann::ordered_json> {
            auto job = job_named(client, filename);
            if (job && ((*job)["stage"] == "done" || (*job)["stage"] == "error")) return job;
            return std::nullopt;
        },
        "the end of the job of " + filename);
    return job.value_or(nlohmann::ordered_json::object());
}

/// Copies a file the way a slow network share does: a first chunk, then a few bytes at a time
/// until told to finish, then the rest.
class SlowCopy {
public:
    SlowCopy(const std::filesystem::path& from, std::filesystem::path to)
        : content_(read_file(from)), to_(std::move(to)) {
        thread_ = std::thread([this] { run(); });
    }
    ~SlowCopy() { finish(); }
    void finish() {
        finish_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        std::ofstream out(to_, std::ios::binary);
        std::size_t written = 0;
        auto write = [&](std::size_t n) {
            n = std::min(n, content_.size() - written);
            out.write(content_.data() + written, static_cast<std::streamsize>(n));
            out.flush();
            written += n;
        };
        write(1024);
        // Never finishes by itself: the copy lasts as long as the test needs it to.
        while (!finish_ && written + 1 < content_.size()) {
            write(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the share's pace, not a wait
        }
        write(content_.size());
    }

    std::string content_;
    std::filesystem::path to_;
    std::atomic<bool> finish_{false};
    std::thread thread_;
};

/// Copies a file in a few chunks (a person's copy onto the machine).
inline void copy_in_chunks(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto content = read_file(from);
    std::ofstream out(to, std::ios::binary);
    const std::size_t chunk = content.size() / 4 + 1;
    for (std::size_t at = 0; at < content.size(); at += chunk) {
        out.write(content.data() + at, static_cast<std::streamsize>(std::min(chunk, content.size() - at)));
        out.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the person's pace, not a wait
    }
}

}  // namespace zorvel::test
