// Service core figures side by side with nginx (one process, sendfile on) serving the same file:
// time from start to the first answer, resident memory after 5 s idle, CPU used over 30 s idle,
// and media streaming over loopback (one reader of the whole file; 50 readers of random 8 MiB
// ranges) with each server's CPU time per GB sent.
//
// Needs port 8000 free and nginx installed (ZORVEL_BENCH_DEPS=1 bash scripts/install-deps.sh).
// Usage: bench_service_core [file size in MiB, default 1024]; ZORVEL_BENCH_ROUNDS (default 5) sets the
// alternated streaming rounds, ZORVEL_BENCH_IDLE_SECONDS (default 30) the idle measurement.
#include "bench_common.hpp"
#include "bench_service.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zorvel::bench;
namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kNginxPort = 18080;

void make_file(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::mt19937 rng(7);
    for (auto& c : block) c = static_cast<char>(rng());
    for (std::uint64_t written = 0; written < size; written += block.size()) out.write(block.data(), block.size());
}

struct Transfer {
    double mb_per_s = 0;
    double cpu_ms_per_gb = 0;
    double cpu_ms = 0;  // the server's, over the whole transfer
    int errors = 0;
};

// Runs `work` (which returns the bytes it received) and measures the server's CPU meanwhile.
template <typename Work>
Transfer measure_transfer(pid_t server, Work work) {
    const double cpu_before = process_cpu_seconds(server);
    const auto start = Clock::now();
    int errors = 0;
    const std::uint64_t bytes = work(errors);
    const double secs = seconds_since(start);
    const double cpu = process_cpu_seconds(server) - cpu_before;
    return {static_cast<double>(bytes) / secs / 1e6, cpu * 1000.0 / (static_cast<double>(bytes) / 1e9), cpu * 1000.0,
            errors};
}

Transfer single_reader(pid_t server, std::uint16_t port, const std::string& target, std::uint64_t expected) {
    return measure_transfer(server, [&](int& errors) {
        const int fd = connect_loopback(port);
        std::uint64_t bytes = 0;
        const int status = get_and_drain(fd, target, "", bytes);
        ::close(fd);
        if (status != 200 || bytes != expected) ++errors;
        return bytes;
    });
}

// `kReaders` connections each asking for `requests` random ranges of `range` bytes in turn.
Transfer concurrent_ranges(pid_t server, std::uint16_t port, const std::string& target, std::uint64_t size,
                           int requests = 4, std::uint64_t range = 8 << 20) {
    constexpr int kReaders = 50;
    const int kRequests = requests;
    const std::uint64_t kRange = range;
    return measure_transfer(server, [&](int& errors_out) {
        std::atomic<int> errors{0};
        std::atomic<std::uint64_t> total{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                std::mt19937_64 rng(r);
                const int fd = connect_loopback(port);
                if (fd < 0) {
                    ++errors;
                    return;
                }
                for (int i = 0; i < kRequests; ++i) {
                    const auto from = rng() % (size - kRange);
                    std::uint64_t bytes = 0;
                    const auto range =
                        "Range: bytes=" + std::to_string(from) + "-" + std::to_string(from + kRange - 1) + "\r\n";
                    if (get_and_drain(fd, target, range, bytes) != 206 || bytes != kRange) ++errors;
                    total += bytes;
                }
                ::close(fd);
            });
        }
        for (auto& t : readers) t.join();
        errors_out = errors;
        return total.load();
    });
}

void print_pair(const char* label, const Transfer& ours, const Transfer& theirs) {
    std::printf("%s: zorvel %.0f MB/s, %.0f ms CPU per GB; nginx %.0f MB/s, %.0f ms CPU per GB; "
                "throughput ratio %.2f, CPU ratio %.2f (errors %d / %d)\n",
                label, ours.mb_per_s, ours.cpu_ms_per_gb, theirs.mb_per_s, theirs.cpu_ms_per_gb,
                ours.mb_per_s / theirs.mb_per_s, ours.cpu_ms_per_gb / theirs.cpu_ms_per_gb, ours.errors, theirs.errors);
}

// The ratios of alternated rounds: on a small shared machine single rounds swing by a third either
// way, so the summary is their median.
struct Ratios {
    std::vector<double> throughput, cpu;
    void add(const Transfer& ours, const Transfer& theirs) {
        throughput.push_back(ours.mb_per_s / theirs.mb_per_s);
        cpu.push_back(ours.cpu_ms_per_gb / theirs.cpu_ms_per_gb);
    }
    void print(const char* label) const {
        std::printf("%s, median of %zu rounds: throughput ratio %.2f, CPU per GB ratio %.2f\n", label,
                    throughput.size(), percentile(throughput, 0.5), percentile(cpu, 0.5));
    }
};

// Milliseconds from the fork of nginx to its first answer of any status.
double start_nginx(const fs::path& root, pid_t& pid) {
    std::ofstream conf(root / "nginx.conf");
    conf << "daemon off; master_process off; worker_processes 1; pid " << (root / "nginx.pid").string()
         << "; error_log " << (root / "nginx-error.log").string() << ";\nevents {}\nhttp { access_log off; "
         << "sendfile on; server { listen 127.0.0.1:" << kNginxPort << "; root " << (root / "media").string()
         << "; } }\n";
    conf.close();
    const auto start = Clock::now();
    pid = spawn({"/usr/sbin/nginx", "-c", (root / "nginx.conf").string(), "-p", root.string()}, {});
    for (;;) {
        const int fd = connect_loopback(kNginxPort);
        if (fd >= 0) {
            std::uint64_t bytes = 0;
            const int status = get_and_drain(fd, "/", "Connection: close\r\n", bytes);
            ::close(fd);
            if (status != 0) return seconds_since(start) * 1000;
        }
        if (seconds_since(start) > 30) throw std::runtime_error("nginx did not answer within 30 s");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t file_size = argc > 1 ? std::stoull(argv[1]) << 20 : 1ull << 30;

    // 1. Start time, idle memory and idle CPU of the real program with an empty data root.
    std::optional<ServiceProcess> started;
    try {
        started.emplace("core");
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    auto& service = *started;
    const fs::path root = service.root();
    fs::create_directories(root / "media");
    pid_t nginx = -1;
    double nginx_ready_ms = 0;
    try {
        nginx_ready_ms = start_nginx(root, nginx);
    } catch (const std::exception& e) {
        std::printf("%s (ZORVEL_BENCH_DEPS=1 bash scripts/install-deps.sh)\n", e.what());
        return 1;
    }
    std::printf("start to first answer: zorvel %.1f ms (first 200 of /api/health), nginx %.1f ms, ratio %.2f\n",
                service.ready_ms(), nginx_ready_ms, service.ready_ms() / nginx_ready_ms);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto idle = process_memory(service.pid());
    const auto nginx_idle = process_memory(nginx);
    std::printf("resident memory after 5 s idle: zorvel %.1f MiB (peak %.1f), nginx %.1f MiB (peak %.1f)\n",
                idle.rss_kib / 1024.0, idle.peak_kib / 1024.0, nginx_idle.rss_kib / 1024.0,
                nginx_idle.peak_kib / 1024.0);
    const int idle_seconds = std::getenv("ZORVEL_BENCH_IDLE_SECONDS") ? std::atoi(std::getenv("ZORVEL_BENCH_IDLE_SECONDS")) : 30;
    const double cpu_before = process_cpu_seconds(service.pid());
    const double nginx_cpu_before = process_cpu_seconds(nginx);
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    std::printf("CPU used over %d s idle, no client: zorvel %.0f ms, nginx %.0f ms\n", idle_seconds,
                (process_cpu_seconds(service.pid()) - cpu_before) * 1000,
                (process_cpu_seconds(nginx) - nginx_cpu_before) * 1000);

    // 2. Streaming a file by record id, next to nginx serving the same file.
    std::printf("writing a %llu MiB file...\n", (unsigned long long)(file_size >> 20));
    const auto media = root / "media/big.mp4";
    make_file(media, file_size);
    service.exec_sql("INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, '" + media.string() +
                     "', 'Banc', '2026-01-01 00:00:00.000000', 'upload')");
    const std::string ours = "/api/videos/1/stream";
    const std::string theirs = "/big.mp4";

    // Warm the page cache once so both servers read from memory; rounds alternate the servers.
    single_reader(nginx, kNginxPort, theirs, file_size);
    const int rounds = std::getenv("ZORVEL_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("ZORVEL_BENCH_ROUNDS"))) : 5;
    Ratios whole, ranged;
    for (int round = 0; round < rounds; ++round) {
        const auto a = single_reader(service.pid(), kServicePort, ours, file_size);
        const auto b = single_reader(nginx, kNginxPort, theirs, file_size);
        print_pair("one reader, whole file", a, b);
        whole.add(a, b);
    }
    for (int round = 0; round < rounds; ++round) {
        const auto a = concurrent_ranges(service.pid(), kServicePort, ours, file_size);
        const auto b = concurrent_ranges(nginx, kNginxPort, theirs, file_size);
        print_pair("50 readers x 4 random 8 MiB ranges", a, b);
        ranged.add(a, b);
    }
    whole.print("one reader, whole file");
    ranged.print("50 readers x 4 random 8 MiB ranges");

    // What a request costs apart from the bytes: ranges so small that the sending is nothing.
    for (int round = 0; round < 2; ++round) {
        constexpr int kSmallRequests = 200;
        constexpr double kCount = 50.0 * kSmallRequests;
        const auto a = concurrent_ranges(service.pid(), kServicePort, ours, file_size, kSmallRequests, 4096);
        const auto b = concurrent_ranges(nginx, kNginxPort, theirs, file_size, kSmallRequests, 4096);
        std::printf("50 readers x %d random 4 KiB ranges: server CPU per request zorvel %.0f us, nginx %.0f us "
                    "(errors %d / %d)\n",
                    kSmallRequests, a.cpu_ms * 1000 / kCount, b.cpu_ms * 1000 / kCount, a.errors, b.errors);
    }

    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    service.stop();
    return 0;
}
