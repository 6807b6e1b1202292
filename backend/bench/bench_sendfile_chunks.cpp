// How large a sendfile(2) call should be: one cached file sent over loopback TCP from a
// non-blocking socket (as the service does: call, then wait for writability when the socket is
// full), for several call sizes, with the sender's CPU time per GB; and what asking the page
// cache first (cachestat, as the service does before each call) adds.
//
// Usage: bench_sendfile_chunks [file size in MiB, default 512]
#include "bench_common.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace zorvel::bench;
namespace fs = std::filesystem;

namespace {

// Counts only the calling thread, in user code and in the kernel, so the reader thread's work on
// the same machine stays out of the sender's figure.
double thread_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Figures {
    double mb_per_s = 0;
    double sender_cpu_ms_per_gb = 0;
    long calls = 0;
};

// True as soon as one page of the range is in the page cache, since stat[0] is the number of
// cached pages; it doesn't mean that the whole range is there. A failing call also gives false.
bool cached(int fd, std::uint64_t offset, std::uint64_t length) {
    struct {
        std::uint64_t off, len;
    } range{offset, length};
    std::uint64_t stat[5] = {};
    return ::syscall(451, fd, &range, stat, 0) == 0 && stat[0] > 0;
}

Figures send_once(const fs::path& file, std::uint64_t size, std::size_t chunk, bool ask_cache) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one, which getsockname reads back for the
    // connection below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Connecting before accepting works in one thread because the kernel completes the handshake
    // for a listening socket by itself.
    const int receiver = connect_loopback(ntohs(address.sin_port));
    const int sender = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ::close(listener);

    // Drains the other end in parallel; without it the socket buffers would fill and the sender
    // would wait forever.
    std::thread reader([&] {
        std::vector<char> buffer(1 << 20);
        for (std::uint64_t got = 0; got < size;) {
            const auto n = ::recv(receiver, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            got += static_cast<std::uint64_t>(n);
        }
    });
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    Figures figures;
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_seconds();
    off_t position = 0;
    // sendfile advances `position` by what it really sent, so a partial send needs no extra
    // handling: if 200 KiB of a 1 MiB call go out, the next call starts 200 KiB further on.
    while (static_cast<std::uint64_t>(position) < size) {
        const auto want = std::min<std::uint64_t>(chunk, size - static_cast<std::uint64_t>(position));
        // The answer is dropped: only the cost of asking is being measured.
        if (ask_cache) (void)cached(fd, static_cast<std::uint64_t>(position), want);
        ++figures.calls;
        const auto sent = ::sendfile(sender, fd, &position, want);
        // The socket is full. Sleeping in poll costs next to no CPU, but the refused call is
        // already in `calls`.
        if (sent < 0 && errno == EAGAIN) {
            pollfd p{sender, POLLOUT, 0};
            ::poll(&p, 1, -1);
        } else if (sent <= 0) {
            break;
        }
    }
    // CPU is read before the join and elapsed time after it, so the throughput runs until the
    // reader has finished.
    const double cpu = thread_cpu_seconds() - cpu_start;
    reader.join();
    const double seconds = seconds_since(start);
    ::close(fd);
    ::close(sender);
    ::close(receiver);
    figures.mb_per_s = static_cast<double>(size) / seconds / 1e6;
    figures.sender_cpu_ms_per_gb = cpu * 1000.0 / (static_cast<double>(size) / 1e9);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t size = (argc > 1 ? std::stoull(argv[1]) : 512) << 20;
    const fs::path file = fs::temp_directory_path() / ("zorvel-sendfile-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20, 'z');
        for (std::uint64_t written = 0; written < size; written += block.size()) out.write(block.data(), block.size());
    }
    send_once(file, size, 1 << 20, false);  // warms the page cache
    std::printf("sendfile of a cached %llu MiB file over loopback, sender CPU per GB (best of 3 rounds):\n",
                static_cast<unsigned long long>(size >> 20));
    for (const bool ask_cache : {false, true}) {
        // For the default 512 MiB file this means at least 8192 calls at 64 KiB and at least 32 at
        // 16 MiB.
        for (const std::size_t chunk : {64u << 10, 128u << 10, 512u << 10, 1u << 20, 4u << 20, 16u << 20}) {
            Figures best;
            for (int round = 0; round < 3; ++round) {
                const auto f = send_once(file, size, chunk, ask_cache);
                // "Best" means least CPU per GB, so the throughput printed is that of this round
                // and not necessarily the highest. Zero calls marks that no round has been kept
                // yet.
                if (best.calls == 0 || f.sender_cpu_ms_per_gb < best.sender_cpu_ms_per_gb) best = f;
            }
            std::printf("  %-9s calls of %5zu KiB: %6.0f MB/s, %5.0f ms CPU per GB, %6ld calls\n",
                        ask_cache ? "cachestat" : "plain", chunk >> 10, best.mb_per_s, best.sender_cpu_ms_per_gb,
                        best.calls);
        }
    }
    fs::remove(file);
    return 0;
}
