// A studio's day compressed: the real service under everything at once for a long time, sampled
// every minute for resident memory, open descriptors and errors, to show that nothing grows and
// nothing fails when nobody looks.
//  - 200 WebSocket clients on /ws/playback, two of them kiosks (cable, network) reporting their
//    position 4 times a second;
//  - 20 video streams reading 1 MiB ranges of a 64 MiB file, one range a second each;
//  - an upload every 10 s, alternately an MP4 that is moved into the library and a Matroska file
//    that ffmpeg converts; the library keeps the last 5 (older ones are deleted through the API);
//  - a weekly schedule due at every minute of the run, launching the video on a channel.
//
// Needs port 8000 free, ffmpeg, and the release build.
// Usage: bench_soak [--minutes M (default 30)] [--sample-seconds S (default 60)]
#include "bench_common.hpp"
#include "bench_service.hpp"
#include "ws_fleet.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zorvel::bench;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The fleet numbers its clients from 0 in the order they connect, so indices 0 and 1 become the
// kiosks and the other 198 only listen.
constexpr std::size_t kClients = 200;
constexpr int kStreams = 20;
// Both sizes are unsigned 64-bit, which stream_loop needs for its modulo: 67,108,864 bytes for the
// file and 1,048,576 for one range.
constexpr std::uint64_t kStreamFile = 64ull << 20, kRange = 1 << 20;
constexpr double kUploadEverySeconds = 10, kKioskReportsPerSecond = 4;
constexpr std::size_t kLibraryKept = 5;

struct Options {
    double minutes = 30;
    double sample_seconds = 60;
};

// Arguments are taken as name and value pairs. The loop stops before a name that has no value, so
// argv is not read past its end. A value that is not a number makes std::stod throw, which main
// reports before anything is started.
Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--minutes") options.minutes = std::stod(argv[i + 1]);
        else if (name == "--sample-seconds") options.sample_seconds = std::stod(argv[i + 1]);
        else throw std::invalid_argument("unknown option " + name);
    }
    // argc includes the program name, so complete pairs give an odd count: "--minutes 5" gives 3.
    // An even count means a name without its value.
    if (argc % 2 == 0) throw std::invalid_argument("usage: bench_soak [--minutes M] [--sample-seconds S]");
    return options;
}

// What goes wrong anywhere, counted where it happens.
struct Errors {
    // The stream threads, the upload thread and the main loop add to these while main reads them,
    // hence the atomics.
    std::atomic<int> streams = 0, uploads = 0, imports = 0, requests = 0;
    int total() const { return streams + uploads + imports + requests; }
};

// Binary mode keeps the bytes exact, since the string is later sent as the file part of an upload.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The arguments go through the shell, so they must already be in the form a shell expects. With -y
// an existing output file is overwritten instead of ffmpeg waiting for an answer on the terminal.
void run_ffmpeg(const std::string& arguments) {
    const auto line = "ffmpeg -v error -y " + arguments;
    if (std::system(line.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + line);
}

// One request on a connection of its own to the service (named in full: std::exchange is a
// candidate too for a std::string argument).
Answer send_request(const std::string& request) { return zorvel::bench::exchange(kServicePort, request); }

// An empty body still gets "Content-Length: 0", so the DELETE calls can use the same builder as
// the POST ones.
std::string json_request(const std::string& method, const std::string& target, const std::string& body = {}) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The weekday (0 = Monday) and "HH:MM" of a local time.
std::pair<int, std::string> local_minute(std::time_t at) {
    std::tm local{};
    ::localtime_r(&at, &local);
    // Five characters and the terminating zero: "09:05" fills the buffer exactly.
    char text[6];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    // tm_wday counts from Sunday = 0. Adding 6 modulo 7 moves the start to Monday: Sunday 0
    // becomes 6, Monday 1 becomes 0.
    return {(local.tm_wday + 6) % 7, text};
}

// A weekly schedule for each minute of the run, from the next one on.
int create_schedules(int minutes, std::int64_t video_id, Errors& errors) {
    const std::time_t now = std::time(nullptr);
    int created = 0;
    // One schedule more than the run has minutes, because the run starts a little after this call.
    // For 30 minutes from 10:00:50, the entries are 10:01 to 10:31; if the setup takes 20 seconds
    // the run ends at 10:31:10 and still meets the last one.
    for (int k = 1; k <= minutes + 1; ++k) {
        // Weekday and time come from the same instant, so a run that crosses midnight gets the
        // next day's weekday along with 00:00.
        const auto [weekday, time_of_day] = local_minute(now + 60 * k);
        // Odd k goes to cable and even k to network, so each channel gets a launch every second
        // minute.
        const json input = {{"target_type", "video"},   {"target_id", video_id},
                            {"channel", k % 2 ? "cable" : "network"}, {"schedule_type", "recurring"},
                            {"days_of_week", {weekday}}, {"time_of_day", time_of_day}};
        // A refused schedule is counted and the run goes on with fewer; main prints the number
        // really created.
        if (send_request(json_request("POST", "/api/schedule", input.dump())).status == 200) ++created;
        else ++errors.requests;
    }
    return created;
}

// 20 players, each reading one range a second at a random place in the file.
void stream_loop(int index, const std::atomic<bool>& stop, Errors& errors, std::atomic<std::uint64_t>& bytes_read) {
    // A fixed seed per stream: the offsets are the same from run to run but differ between the
    // streams.
    std::mt19937_64 rng(static_cast<std::uint64_t>(index) + 1);
    int fd = -1;
    while (!stop) {
        const auto started = Clock::now();
        // The connection is kept from one range to the next and opened again only after a failure,
        // so a healthy stream uses one descriptor for the whole run.
        if (fd < 0) fd = connect_loopback(kServicePort);
        // The offset stays below 66,060,288, so a whole range always fits. The largest,
        // 66,060,287, ends at byte 67,108,862, and the file's last byte is 67,108,863. The end of
        // an HTTP range is inclusive, hence the -1 below.
        const auto from = rng() % (kStreamFile - kRange);
        std::uint64_t bytes = 0;
        // Status 0 stands for "not connected" and falls into the error branch below like a wrong
        // answer.
        const int status = fd < 0 ? 0
                                  : get_and_drain(fd, "/api/videos/1/stream",
                                                  "Range: bytes=" + std::to_string(from) + "-" +
                                                      std::to_string(from + kRange - 1) + "\r\n",
                                                  bytes);
        // A short body counts as an error even with the right status. The connection is dropped
        // because unread bytes of this answer could be taken for the start of the next one.
        if (status != 206 || bytes != kRange) {
            ++errors.streams;
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        bytes_read += bytes;
        // The second is measured from the start of the request, so its duration does not slow the
        // pace. After a request longer than a second the next one starts at once, and missed
        // seconds are not made up.
        std::this_thread::sleep_until(started + std::chrono::seconds(1));
    }
    if (fd >= 0) ::close(fd);
}

// Waits for an import job's end; its record, or null when it did not end within a minute.
json await_job(const std::string& job_id) {
    const auto start = Clock::now();
    while (seconds_since(start) < 60) {
        const auto answer = send_request("GET /api/import-jobs HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // With exceptions turned off, a body that is not JSON gives a discarded value. It is not
        // an array, so the loop simply asks again.
        const auto jobs = json::parse(answer.body, nullptr, false);
        if (answer.status == 200 && jobs.is_array()) {
            for (const auto& job : jobs)
                if (job.value("id", "") == job_id && (job["stage"] == "done" || job["stage"] == "error")) return job;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return nullptr;
}

// Does one import at a time, so uploads never overlap. The deque holds the ids of imported videos,
// oldest first, and only this thread touches it, so it needs no lock.
void upload_loop(const std::string& mp4, const std::string& mkv, const std::atomic<bool>& stop, Errors& errors,
                 std::atomic<int>& imported) {
    std::deque<std::int64_t> library;
    for (int n = 0; !stop; ++n) {
        const auto started = Clock::now();
        const bool convert = n % 2 == 1;
        const auto answer = send_request(multipart_request("/api/videos/upload", "file",
                                                                     convert ? "soak.mkv" : "soak.mp4",
                                                                     convert ? mkv : mp4));
        const auto accepted = json::parse(answer.body, nullptr, false);
        // 202 only says that the file was accepted for import; the outcome comes from await_job. A
        // body that is not JSON has no "job_id" and is counted here as well.
        if (answer.status != 202 || !accepted.contains("job_id")) {
            ++errors.uploads;
        } else {
            const auto job = await_job(accepted["job_id"].get<std::string>());
            // A null record means the wait ran out. It counts as a failed import just like stage
            // "error", but there is no record to print.
            if (job.is_null() || job["stage"] != "done") {
                ++errors.imports;
                if (!job.is_null()) std::fprintf(stderr, "import failed: %s\n", job.dump().c_str());
            } else {
                ++imported;
                library.push_back(job["result_id"].get<std::int64_t>());
            }
        }
        // The sixth import makes the first one go. The id leaves the deque before the request, so
        // a refused deletion is counted once and not tried again.
        while (library.size() > kLibraryKept) {
            const auto id = library.front();
            library.pop_front();
            if (send_request(json_request("DELETE", "/api/videos/" + std::to_string(id))).status != 200)
                ++errors.requests;
        }
        // Waits in steps of 100 ms so that a stop is noticed quickly. The 10 seconds run from the
        // start of the upload, so a longer import is followed at once by the next upload.
        while (!stop && seconds_since(started) < kUploadEverySeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Each entry of /proc/<pid>/fd is one open descriptor of that process. The descriptor used for the
// listing belongs to the benchmark and is not counted. -1 means the directory could not be opened.
int open_descriptors(pid_t pid) {
    std::error_code ec;
    const auto dir = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
    return ec ? -1 : static_cast<int>(std::distance(dir, fs::directory_iterator()));
}

// One printed row, kept for the summary. The errors field also includes the WebSocket clients
// found closed at that moment.
struct Sample {
    double minute = 0;
    long rss_kib = 0;
    int descriptors = 0;
    int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        const auto options = parse_options(argc, argv);
        ServiceProcess service("soak");
        const auto media = service.root() / "soak-media";
        fs::create_directories(media);

        // The streamed file, registered as video 1 like a library video.
        {
            // The inner block closes the stream before the row is inserted, so the file is
            // complete on disk when the service learns of it.
            std::ofstream out(media / "stream.bin", std::ios::binary);
            std::vector<char> block(1 << 20);
            std::mt19937 rng(7);
            for (auto& c : block) c = static_cast<char>(rng());
            // The same random MiB is written 64 times, which gives exactly kStreamFile bytes.
            for (std::uint64_t written = 0; written < kStreamFile; written += block.size())
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        // The id must be 1: stream_loop asks for /api/videos/1/stream and the schedules target
        // video 1.
        service.exec_sql("INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, '" +
                         (media / "stream.bin").string() + "', 'Flux', '2026-01-01T00:00:00', 'upload')");
        // A five second test picture with a tone. Both files are made once, before the run, so
        // that only the service's own conversions load the machine later.
        const std::string clip = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=5 "
                                 "-f lavfi -i sine=duration=5 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ";
        run_ffmpeg(clip + "-movflags +faststart " + (media / "soak.mp4").string());
        run_ffmpeg(clip + (media / "soak.mkv").string());
        // Held in memory for the whole run; the upload thread refers to these strings, so they
        // must outlive it.
        const auto mp4 = read_all(media / "soak.mp4"), mkv = read_all(media / "soak.mkv");

        Errors errors;
        // Rounded up so that a part of a minute is covered too: 0.5 becomes 1, which gives two
        // schedules.
        const int whole_minutes = static_cast<int>(std::ceil(options.minutes));
        const int schedules = create_schedules(whole_minutes, 1, errors);

        WsFleet fleet;
        for (std::size_t i = 0; i < kClients; ++i) fleet.connect(kServicePort, "/ws/playback");
        fleet.send(0, R"({"command":"identify","params":{"role":"kiosk","channel":"cable","client_id":"soak-cable"}})");
        fleet.send(1, R"({"command":"identify","params":{"role":"kiosk","channel":"network","client_id":"soak-network"}})");

        // The threads hold references to these, so they must stay alive until the joins below.
        std::atomic<bool> stop = false;
        std::atomic<std::uint64_t> streamed = 0;
        std::atomic<int> imported = 0;
        std::vector<std::thread> workers;
        // The index is captured by value because the loop variable changes and goes away while the
        // threads run.
        for (int i = 0; i < kStreams; ++i)
            workers.emplace_back([&, i] { stream_loop(i, stop, errors, streamed); });
        workers.emplace_back([&] { upload_loop(mp4, mkv, stop, errors, imported); });

        std::printf("soak: %zu WebSocket clients (2 kiosks), %d streams, an upload every %.0f s, %d schedules; "
                    "%.1f minutes sampled every %.0f s\n",
                    kClients, kStreams, kUploadEverySeconds, schedules, options.minutes, options.sample_seconds);
        std::printf("%8s %10s %6s %7s %10s %9s %9s %8s\n", "minute", "rss_MiB", "fds", "errors", "ws_msgs",
                    "ws_closed", "imported", "MiB_read");
        // A plain integer is enough: the handler runs inside fleet.poll, on this thread.
        std::uint64_t messages = 0;
        const auto handler = [&](std::size_t, std::string_view, Clock::time_point) { ++messages; };
        std::vector<Sample> samples;
        const auto start = Clock::now();
        auto next_report = start, next_sample = start + std::chrono::duration_cast<Clock::duration>(
                                                            std::chrono::duration<double>(options.sample_seconds));
        double position = 0;
        while (seconds_since(start) < options.minutes * 60) {
            // The wait of at most 20 ms is short next to the 250 ms between reports, so reports
            // and samples stay on time even when no message arrives.
            fleet.poll(20, handler);
            const auto now = Clock::now();
            if (now >= next_report) {
                // Four reports a second of 0.25 s each make the position advance like real
                // playback.
                position += 1 / kKioskReportsPerSecond;
                const auto report =
                    R"({"command":"report_position","params":{"position_seconds":)" + std::to_string(position) + "}}";
                if (!fleet.send(0, report)) ++errors.requests;
                if (!fleet.send(1, report)) ++errors.requests;
                // Moved on from the planned time and not from now, so small delays do not add up.
                // After a long delay the reports catch up, one per pass.
                next_report += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(1 / kKioskReportsPerSecond));
            }
            if (now >= next_sample) {
                int closed = 0;
                // Counted afresh for each sample and added only to the row. Adding it to the
                // shared counters would count the same closed client again at every sample.
                for (std::size_t i = 0; i < fleet.size(); ++i) closed += fleet.open(i) ? 0 : 1;
                const Sample sample{seconds_since(start) / 60, process_memory(service.pid()).rss_kib,
                                    open_descriptors(service.pid()), errors.total() + closed};
                samples.push_back(sample);
                std::printf("%8.1f %10.1f %6d %7d %10llu %9d %9d %8llu\n", sample.minute, sample.rss_kib / 1024.0,
                            sample.descriptors, sample.errors, static_cast<unsigned long long>(messages), closed,
                            imported.load(), static_cast<unsigned long long>(streamed >> 20));
                // Makes each row visible at once when the output goes to a file or a pipe, where
                // it would otherwise sit in the buffer.
                std::fflush(stdout);
                next_sample += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(options.sample_seconds));
            }
        }
        stop = true;
        // The upload thread may still be waiting for an import, so this can take about a minute.
        // The service must stay up until then.
        for (auto& worker : workers) worker.join();

        if (samples.size() >= 2) {
            // From the 5th minute on (a sixth of a shorter run): caches, pools and the library are warm.
            const double settled_at = std::min(5.0, options.minutes / 6);
            // Finds the first sample at or after the settling time, or the last sample if none is.
            // With the defaults this is the fifth, taken just after minute 5.
            std::size_t from = 0;
            while (from + 1 < samples.size() && samples[from].minute < settled_at) ++from;
            const auto& first = samples[from];
            const auto& last = samples.back();
            std::printf("memory growth from minute %.1f to %.1f: %+.2f MiB (%.1f -> %.1f MiB); descriptors %d -> %d; "
                        "errors %d\n",
                        first.minute, last.minute, (last.rss_kib - first.rss_kib) / 1024.0, first.rss_kib / 1024.0,
                        last.rss_kib / 1024.0, first.descriptors, last.descriptors, last.errors);
            // Read after the threads have ended, so these can exceed the last row's count. They
            // leave out the closed WebSocket clients, which the row includes.
            std::printf("errors by kind: streams %d, uploads %d, imports %d, other requests %d\n",
                        errors.streams.load(), errors.uploads.load(), errors.imports.load(), errors.requests.load());
        }
        service.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_soak: %s\n", e.what());
        return 1;
    }
}
