// Peak resident memory of the server while a large multipart upload is spooled to disk.
// The server runs in a child process so that the figure is its own.
#include "bench_common.hpp"

#include "platform/http/server.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

using namespace zorvel;
using namespace zorvel::bench;
namespace fs = std::filesystem;

namespace {

// Body of the child process. It sends the port through the pipe, then serves until the parent's
// SIGTERM ends it, so it never returns into main.
[[noreturn]] void serve(const fs::path& spool, int port_pipe) {
    boost::asio::io_context loop;
    auto router = std::make_shared<http::Router>();
    http::RouteGroup group("upload");
    group.post("/upload", [](http::Request& r) {
        return http::Response::json(202, {{"files", r.files.size()}, {"size", r.files.empty() ? 0 : r.files[0]->size()}});
    }, {.body = http::BodyKind::multipart});
    router->add_group(std::move(group));
    http::ServerOptions options;
    options.address = "127.0.0.1";
    // Port 0 lets the system pick a free one; listen() returns the real number, which the parent
    // cannot know otherwise.
    options.port = 0;
    options.temp_dir = spool;
    http::Server server(loop, router, options);
    const std::uint16_t port = server.listen();
    server.start();
    (void)!::write(port_pipe, &port, sizeof port);
    loop.run();
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The argument is in MiB: the default 2048 shifted by 20 bits is 2,147,483,648 bytes.
    const std::uint64_t size = (argc > 1 ? std::stoull(argv[1]) : 2048) << 20;
    const fs::path spool = fs::temp_directory_path() / ("zorvel-upload-" + std::to_string(::getpid()));
    fs::create_directories(spool);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) serve(spool, pipe_fds[1]);
    std::uint16_t port = 0;
    // Blocks until the child has written its port, which it does after listen() and start(), so
    // the connection below finds a listening server.
    if (::read(pipe_fds[0], &port, sizeof port) != sizeof port) return 1;
    // The baseline, taken when the server is up but has received nothing.
    const auto before = process_memory(server);

    const std::string boundary = "BenchBoundary7MA4YWxkTrZu0gW";
    const std::string head = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"cours.mp4\"\r\n"
                             "Content-Type: video/mp4\r\n\r\n";
    const std::string tail = "\r\n--" + boundary + "--\r\n";
    // Content-Length covers the part header, the file bytes and the closing boundary, so all three
    // sizes are added before anything is sent.
    const std::string request = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                                boundary + "\r\nContent-Length: " + std::to_string(head.size() + size + tail.size()) +
                                "\r\nConnection: close\r\n\r\n" + head;
    const int fd = connect_loopback(port);
    const auto start = Clock::now();
    send_all(fd, request.data(), request.size());
    std::vector<char> block(1 << 20, 'u');
    long peak_seen = 0;
    for (std::uint64_t sent = 0; sent < size; sent += block.size()) {
        send_all(fd, block.data(), std::min<std::uint64_t>(block.size(), size - sent));
        // One look every 64 MiB, 32 for the default size. Peaks between two looks are missed here,
        // but the kernel's VmHWM figure printed at the end includes them.
        if ((sent >> 20) % 64 == 0) peak_seen = std::max(peak_seen, process_memory(server).rss_kib);
    }
    send_all(fd, tail.data(), tail.size());
    char answer[512] = {};
    // MSG_WAITALL keeps reading until the buffer is full or the server closes, which "Connection:
    // close" asks for. The last byte of the zeroed buffer stays free as terminator.
    const auto n = ::recv(fd, answer, sizeof answer - 1, MSG_WAITALL);
    const double secs = seconds_since(start);
    ::close(fd);
    // Must come before the kill, because the figures vanish with the process.
    const auto after = process_memory(server);
    // The first 15 characters are enough for the protocol version and the status code.
    std::printf("upload of %llu MiB: %.1f s (%.0f MB/s), answer: %.*s\n", (unsigned long long)(size >> 20), secs,
                static_cast<double>(size) / secs / 1e6, static_cast<int>(std::min<long>(n, 15)), answer);
    std::printf("server resident memory: %.1f MiB before, %.1f MiB highest seen during, peak (VmHWM) %.1f MiB\n",
                before.rss_kib / 1024.0, peak_seen / 1024.0, after.peak_kib / 1024.0);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    fs::remove_all(spool);
    return 0;
}
