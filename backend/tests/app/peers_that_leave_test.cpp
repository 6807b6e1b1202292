// Peers that go away in the middle of an answer: a page that navigates away while its thumbnails
// load, `curl | head`, a phone that locks. A shell and the tray start the service with SIGPIPE at
// its default action (only systemd ignores it for us), so these tests start it that way and check
// that it outlives every such peer.
#include "fixtures/test_media.hpp"
#include "media/library_service.hpp"
#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

using namespace zorvel;
using test::HttpClient;
using test::ServiceProcess;
using test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Larger than what the loopback socket buffers hold, so that the service is still sending when
// the peer leaves.
constexpr std::uintmax_t kLargeFile = 48u << 20;

enum class Leave {
    close_unread,  // close with the answer half read: the kernel answers further data with a reset
    reset,         // SO_LINGER 0: a reset at once
    half_close,    // shut down both directions first, then close
};

void send_all(int fd, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void read_at_least(int fd, std::size_t wanted) {
    char buffer[4096];
    for (std::size_t got = 0; got < wanted;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
    }
}

void leave(int fd, Leave how) {
    if (how == Leave::reset) {
        const linger abrupt{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    } else if (how == Leave::half_close) {
        ::shutdown(fd, SHUT_RDWR);
    }
    ::close(fd);
}

/// Sends `request`, reads the first bytes of the answer and leaves as `how` says.
void abandon(std::uint16_t port, const std::string& request, Leave how) {
    const int fd = test::connect_to_loopback(port);
    ASSERT_GE(fd, 0);
    send_all(fd, request);
    read_at_least(fd, 1000);
    leave(fd, how);
}

std::string get_request(std::uint16_t port, const std::string& target, const std::string& range = {}) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!range.empty()) request += "Range: " + range + "\r\n";
    return request + "\r\n";
}

std::string upgrade_request(std::uint16_t port) {
    return "GET /ws/playback HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

void grow_to(const fs::path& file, std::uintmax_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const std::string block(1 << 20, '\0');
    for (auto have = fs::file_size(file); have < size; have += block.size()) out.write(block.data(), block.size());
}

/// The service still runs and answers.
void expect_alive(ServiceProcess& service, const std::string& after) {
    const auto ended = service.wait(0ms);
    ASSERT_FALSE(ended) << after << ": the service ended with status " << *ended
                        << (WIFSIGNALED(*ended) ? " (signal " + std::to_string(WTERMSIG(*ended)) + ")" : "");
    EXPECT_EQ(HttpClient(service.port()).get("/api/health").status, 200) << after;
}

}  // namespace

TEST(PeersThatLeave, AbandonedDownloadsNeverEndTheService) {
    TempDir dir("zorvel-abandoned");
    const auto root = dir / "root";
    // A large page file (the front-end area) and a large class video (a stream route): the two
    // ways a file body is sent.
    fs::create_directories(root / "frontend");
    test::write_file(root / "frontend/index.html", "<!doctype html><title>Zorvel</title>");
    test::write_file(root / "frontend/large.bin", "");
    grow_to(root / "frontend/large.bin", kLargeFile);

    ServiceProcess service(root);
    HttpClient client(service.port());
    const auto job = test::upload(client, "/api/videos/upload",
                                  test::media_clip(test::MediaClip::h264_aac_mp4_faststart), "cours.mp4");
    ASSERT_EQ(job.status, 202) << job.body;
    const auto done = test::await_job(client, job.json()["job_id"].get<std::string>());
    ASSERT_EQ(done["stage"], "done") << done.dump();
    const auto videos = test::entries_in(root / "data/videos");
    ASSERT_EQ(videos.size(), 1u);
    grow_to(root / "data/videos" / *videos.begin(), kLargeFile);
    const auto video_id = client.get("/api/videos").json()[0]["id"].get<std::int64_t>();
    const std::string stream = "/api/videos/" + std::to_string(video_id) + "/stream";

    const struct {
        const char* what;
        std::string target;
        std::string range;
    } reads[] = {
        {"whole page file", "/large.bin", ""},
        {"ranged page file", "/large.bin", "bytes=1000-"},
        {"whole stream", stream, ""},
        {"ranged stream", stream, "bytes=4096-40000000"},
        {"open-ended stream range", stream, "bytes=0-"},
    };
    const struct {
        const char* what;
        Leave how;
    } ways[] = {{"closed half read", Leave::close_unread}, {"reset", Leave::reset}, {"shut down", Leave::half_close}};

    // Several rounds: whether the service is inside a send or waiting for room when the peer
    // leaves varies from one read to the next.
    for (int round = 0; round < 3; ++round) {
        for (const auto& read : reads) {
            for (const auto& way : ways) {
                abandon(service.port(), get_request(service.port(), read.target, read.range), way.how);
                expect_alive(service, std::string(read.what) + ", " + way.what);
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(PeersThatLeave, WebSocketClientsThatVanishMidBroadcastLeaveTheOthersServed) {
    TempDir dir("zorvel-vanished");
    ServiceProcess service(dir / "root");
    test::WsClient remote(service.port(), "/ws/playback");

    // Screens that connect, never read, and vanish while the broadcasts pile up for them.
    std::vector<int> screens;
    for (int i = 0; i < 20; ++i) {
        const int fd = test::connect_to_loopback(service.port());
        ASSERT_GE(fd, 0);
        send_all(fd, upgrade_request(service.port()));
        screens.push_back(fd);
    }
    // The remote reads its own echo after each command, so that it is never the slow one; the
    // screens read nothing and go, half of them with a reset.
    const auto echo_of = [&remote](int ts) {
        for (int i = 0; i < 1000; ++i) {
            const auto message = remote.receive_json();
            if (!message) return false;
            if (message->value("client_ts", nlohmann::ordered_json()) == ts) return true;
        }
        return false;
    };
    for (int i = 0; i < 400; ++i) {
        remote.send_json({{"command", "volume"}, {"params", {{"volume", i % 100}, {"client_ts", i}}}});
        ASSERT_TRUE(echo_of(i)) << "command " << i;
        if (i % 20 == 19) leave(screens[static_cast<std::size_t>(i / 20)], i % 40 == 19 ? Leave::reset : Leave::close_unread);
    }
    expect_alive(service, "screens gone mid-broadcast");
    remote.send_json({{"command", "volume"}, {"params", {{"volume", 42}, {"client_ts", 4242}}}});
    EXPECT_TRUE(echo_of(4242));
}

TEST(PeersThatLeave, UploadWhoseSenderLeavesBeforeTheAnswer) {
    TempDir dir("zorvel-upload-gone");
    ServiceProcess service(dir / "root");
    const std::string boundary = "zorvelBoundary7MA4YWxk";
    const auto body = test::multipart_body(
        boundary, "cours.mp4", test::read_file(test::media_clip(test::MediaClip::h264_aac_mp4_faststart)));
    const std::string request = "POST /api/videos/upload HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(service.port()) +
                                "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (const auto how : {Leave::reset, Leave::close_unread, Leave::half_close}) {
        const int fd = test::connect_to_loopback(service.port());
        ASSERT_GE(fd, 0);
        send_all(fd, request);
        leave(fd, how);
        expect_alive(service, "upload sender gone");
        if (HasFatalFailure()) return;
    }
}
