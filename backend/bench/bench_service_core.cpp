// Service core figures: time from process start to the first 200 of /api/health, idle memory,
// and media streaming over loopback against nginx serving the same file.
//
// Needs port 8000 free and nginx installed (ZORVEL_BENCH_DEPS=1 bash scripts/install-deps.sh).
#include "bench_common.hpp"
#include "bench_service.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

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

double single_reader_mbps(std::uint16_t port, const std::string& target, std::uint64_t expected) {
    const int fd = connect_loopback(port);
    const auto start = Clock::now();
    std::uint64_t bytes = 0;
    const int status = get_and_drain(fd, target, "", bytes);
    const double secs = seconds_since(start);
    ::close(fd);
    if (status != 200 || bytes != expected) std::printf("  (status %d, %llu bytes)\n", status, (unsigned long long)bytes);
    return static_cast<double>(bytes) / secs / 1e6;
}

void concurrent_ranges(std::uint16_t port, const std::string& target, std::uint64_t size, const char* label) {
    constexpr int kReaders = 50, kRequests = 8;
    constexpr std::uint64_t kRange = 4 << 20;
    std::atomic<int> errors{0};
    std::atomic<std::uint64_t> total{0};
    const auto start = Clock::now();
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
                const auto range = "Range: bytes=" + std::to_string(from) + "-" + std::to_string(from + kRange - 1) + "\r\n";
                if (get_and_drain(fd, target, range, bytes) != 206 || bytes != kRange) ++errors;
                total += bytes;
            }
            ::close(fd);
        });
    }
    for (auto& t : readers) t.join();
    std::printf("  %-7s %d readers x %d ranges of 4 MiB: %.0f MB/s aggregate, %d errors\n", label, kReaders, kRequests,
                static_cast<double>(total) / seconds_since(start) / 1e6, errors.load());
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t file_size = argc > 1 ? std::stoull(argv[1]) << 20 : 1ull << 30;

    // 1. Start time and idle memory of the real program with an empty data root.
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
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto idle = process_memory(service.pid());
    std::printf("start to first 200 of /api/health: %.1f ms\n", service.ready_ms());
    std::printf("idle resident memory: %.1f MiB (peak %.1f MiB)\n", idle.rss_kib / 1024.0, idle.peak_kib / 1024.0);

    // 2. Streaming a file by record id, next to nginx serving the same file.
    std::printf("writing a %llu MiB file...\n", (unsigned long long)(file_size >> 20));
    const auto media = root / "media/big.mp4";
    make_file(media, file_size);
    service.exec_sql("INSERT INTO videos (id, file_path, title, imported_at, source) VALUES (1, '" + media.string() +
                     "', 'Banc', '2026-01-01 00:00:00.000000', 'upload')");

    std::ofstream conf(root / "nginx.conf");
    conf << "daemon off; worker_processes 1; pid " << (root / "nginx.pid").string() << "; error_log "
         << (root / "nginx-error.log").string() << ";\nevents {}\nhttp { access_log off; sendfile on; "
         << "server { listen 127.0.0.1:" << kNginxPort << "; root " << (root / "media").string() << "; } }\n";
    conf.close();
    const pid_t nginx = spawn({"/usr/sbin/nginx", "-c", (root / "nginx.conf").string(), "-p", root.string()}, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Warm the page cache once so both servers read from memory.
    single_reader_mbps(kNginxPort, "/big.mp4", file_size);
    for (int round = 0; round < 2; ++round) {
        const double ours = single_reader_mbps(kServicePort, "/api/videos/1/stream", file_size);
        const double theirs = single_reader_mbps(kNginxPort, "/big.mp4", file_size);
        std::printf("one reader, whole file: zorvel %.0f MB/s, nginx %.0f MB/s, ratio %.2f\n", ours, theirs, ours / theirs);
    }
    concurrent_ranges(kServicePort, "/api/videos/1/stream", file_size, "zorvel");
    concurrent_ranges(kNginxPort, "/big.mp4", file_size, "nginx");

    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    service.stop();
    return 0;
}
