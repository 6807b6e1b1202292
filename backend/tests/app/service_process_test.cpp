// The service as a child process: what only a kill -9, a stop signal or a lowered descriptor
// limit shows. Each test gives the service a data root of its own.
#include "fixtures/test_media.hpp"
#include "media/library_service.hpp"
#include "support/http_client.hpp"
#include "support/poll.hpp"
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
#include <functional>
#include <thread>

using namespace zorvel;
using test::HttpClient;
using test::ServiceProcess;
using test::ServiceProcessOptions;
using test::TempDir;
using test::entries_in;
using test::poll_until;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A conversion that runs until it is killed, like a long encode: the stand-in becomes `sleep`
// (same process, same inherited descriptors).
ServiceProcessOptions with_endless_conversions(const fs::path& dir, const fs::path& pid_file) {
    return test::with_conversion_stand_in(dir, pid_file, "exec sleep 600");
}

pid_t start_conversion(std::uint16_t port, const fs::path& pid_file) {
    HttpClient client(port);
    // A Matroska file is converted to MP4 on import.
    auto r = test::upload(client, "/api/videos/upload", test::media_clip(test::MediaClip::h264_aac_mkv), "cours.mkv");
    EXPECT_EQ(r.status, 202) << r.body;
    if (!poll_until([&] { return fs::exists(pid_file); }, 60s)) return -1;
    return static_cast<pid_t>(std::stol(test::read_file(pid_file)));
}

std::string limits_line(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(name)) return line;
    return {};
}

}  // namespace

TEST(ServiceProcess, KillDuringAConversionLeavesNothingHoldingThePort) {
    TempDir dir("zorvel-killed");
    const auto pid_file = dir / "conversion.pid";
    auto options = with_endless_conversions(dir.path(), pid_file);
    std::uint16_t port = 0;
    pid_t conversion = -1;
    {
        ServiceProcess service(dir / "root", options);
        port = service.port();
        conversion = start_conversion(port, pid_file);
        ASSERT_GT(conversion, 0) << service.stderr_text();
        service.signal(SIGKILL);
        ASSERT_TRUE(service.wait(30s));
    }
    EXPECT_TRUE(test::await_process_end(conversion, 30s)) << "the conversion outlived the service";
    // Started again on the same port at once, as a supervisor would.
    options.port = port;
    ServiceProcess again(dir / "root", options);
    EXPECT_EQ(HttpClient(again.port()).get("/api/health").status, 200);
}

TEST(ServiceProcess, StopSignalCancelsAConversionAndRemovesItsOutput) {
    TempDir dir("zorvel-stopped");
    const auto pid_file = dir / "conversion.pid";
    ServiceProcess service(dir / "root", with_endless_conversions(dir.path(), pid_file));
    const pid_t conversion = start_conversion(service.port(), pid_file);
    ASSERT_GT(conversion, 0) << service.stderr_text();
    service.signal(SIGTERM);
    // The conversion would last ten minutes: a stop that waited for it would not end here.
    const auto status = service.wait(60s);
    ASSERT_TRUE(status) << "the stop waited for the conversion";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(test::await_process_end(conversion, 30s));
    EXPECT_EQ(entries_in(dir / "root/data/videos"), std::set<std::string>{});
    EXPECT_EQ(entries_in(dir / "root/data/tmp"), std::set<std::string>{});
}

TEST(ServiceProcess, AtTheDescriptorLimitOldIdleConnectionsMakeRoom) {
    // Our own limit must allow more connections than the service's.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);
    ASSERT_GE(own.rlim_cur, 1024u);

    TempDir dir("zorvel-descriptors");
    ServiceProcessOptions options;
    options.descriptor_limit = rlimit{128, 256};
    ServiceProcess service(dir / "root", options);
    // The soft limit was raised to the hard one.
    EXPECT_NE(limits_line(service.pid(), "Max open files").find(" 256 "), std::string::npos)
        << limits_line(service.pid(), "Max open files");

    std::vector<int> idle;
    for (int i = 0; i < 400; ++i) {
        const int fd = test::connect_to_loopback(service.port());
        if (fd >= 0) idle.push_back(fd);
    }
    ASSERT_GE(idle.size(), 300u);
    HttpClient client(service.port());
    EXPECT_EQ(client.get("/api/health").status, 200);
    for (const int fd : idle) ::close(fd);

    const auto log = test::read_file(dir / "root/data/logs/technical.log");
    EXPECT_LT(log.size(), 100u * 1024) << "the log is flooded";
    EXPECT_EQ(log.find("Too many open files"), std::string::npos) << log.substr(0, 2000);
}

TEST(ServiceProcess, StartClearsUploadsLeftInTheSpool) {
    TempDir dir("zorvel-spool");
    const auto root = dir / "root";
    const auto spool = root / "data/tmp";
    {
        ServiceProcess service(root);
        test::PartialUpload upload(service.port(), spool);
        const bool spooled = upload.await_spooling();
        service.signal(SIGKILL);
        service.wait(30s);
        ASSERT_TRUE(spooled);
    }
    // A queued upload that a stop left behind, and a file that is not the service's.
    test::write_file(spool / "upload_0123456789abcdef0123456789abcdef.mkv", "queued");
    test::write_file(spool / "notes.txt", "mine");
    ASSERT_GE(entries_in(spool).size(), 3u);

    ServiceProcess again(root);
    EXPECT_EQ(entries_in(spool), std::set<std::string>{"notes.txt"});
    const auto log = test::read_file(root / "data/logs/technical.log");
    EXPECT_NE(log.find("Fichier d'envoi abandonné supprimé au démarrage"), std::string::npos) << log;
}
