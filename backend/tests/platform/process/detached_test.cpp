#include "platform/process/process.hpp"
#include "support/poll.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zp = zorvel::process;
using namespace std::chrono_literals;

namespace {

// The state letter of /proc/<pid>/stat, or 0 when the process no longer exists.
char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

TEST(ProcessDetached, RunsInItsOwnSessionAndIsReaped) {
    const auto dir = std::filesystem::temp_directory_path() / ("zorvel-detached-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto fifo = dir / "report";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The child reports its process and session ids through a FIFO: opening it for reading
    // waits for the child, without a timer.
    const int pid = zp::start_detached({"sh", "-c", "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > \"$0\"", fifo.string()});
    std::ifstream report(fifo);
    int reported_pid = 0;
    int session = 0;
    report >> reported_pid >> session;
    EXPECT_EQ(reported_pid, pid);
    EXPECT_EQ(session, pid);
    EXPECT_NE(session, ::getsid(0));

    // Reaping happens on another thread after the child ends: give it a bounded moment.
    EXPECT_TRUE(zorvel::test::poll_until([&] { return process_state(pid) == 0; }, 30s))
        << "the detached child stayed as a zombie (state " << process_state(pid) << ")";
    std::filesystem::remove_all(dir);
}

TEST(ProcessDetached, AMissingProgramIsAStartError) {
    EXPECT_THROW(zp::start_detached({"zorvel-no-such-program"}), zp::StartError);
}
