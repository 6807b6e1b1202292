#include "platform/process/process.hpp"
#include "support/poll.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

namespace zp = zorvel::process;
using namespace std::chrono_literals;

namespace {

std::filesystem::path make_scratch_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("zorvel-process-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Waits until the process `pid` has ended (a zombie counts), by its pidfd: no polling loop.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return errno == ESRCH;  // already gone and reaped
    }
    pollfd p{fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
    ::close(fd);
    return ended;
}

}  // namespace

TEST(ProcessRun, CapturesBothStreamsAndTheExitStatus) {
    const auto r = zp::run({"sh", "-c", "printf out; printf err >&2; exit 3"});
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(zp::run({"true"}).succeeded());
}

TEST(ProcessRun, PassesArgumentsVerbatimWithoutAShell) {
    const auto r = zp::run({"printf", "%s|", "a b", "$HOME", "*", "; rm -rf x", "", "-y"});
    EXPECT_EQ(r.out, "a b|$HOME|*|; rm -rf x||-y|");
}

TEST(ProcessRun, ReportsASignalAsANegativeExitCode) {
    const auto r = zp::run({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(r.exit_code, -SIGTERM);
}

TEST(ProcessRun, StandardInputIsEmpty) {
    const auto r = zp::run({"cat"}, {.timeout = 10s});
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.out, "");
}

TEST(ProcessRun, LargeOutputOnBothStreamsDoesNotBlock) {
    const auto r = zp::run({"sh", "-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2"}, {.timeout = 60s});
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.out.size(), 3000000u);
    EXPECT_EQ(r.err.size(), 2000000u);
}

TEST(ProcessRun, StartsInTheRequestedDirectory) {
    const auto dir = make_scratch_dir("cwd");
    const auto r = zp::run({"pwd"}, {.working_dir = dir});
    EXPECT_EQ(r.out, std::filesystem::canonical(dir).string() + "\n");
    std::filesystem::remove_all(dir);
}

TEST(ProcessRun, StartFailuresAreClearErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        zp::RunOptions options;
        int expected_errno;
        std::string expected_message;
    };
    const auto dir = make_scratch_dir("start");
    const auto not_executable = dir / "script.sh";
    std::ofstream(not_executable) << "#!/bin/sh\necho hi\n";
    const std::vector<Case> cases = {
        {"missing program", {"zorvel-no-such-program"}, {}, ENOENT, "Programme introuvable : zorvel-no-such-program"},
        {"missing path", {"/nonexistent/tool"}, {}, ENOENT, "Programme introuvable : /nonexistent/tool"},
        {"not executable", {not_executable.string()}, {}, EACCES, "Impossible de lancer " + not_executable.string()},
        {"missing directory", {"true"}, {.working_dir = dir / "absent"}, ENOENT, "Dossier de travail introuvable"},
        {"empty command", {}, {}, EINVAL, "commande vide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            zp::run(c.argv, c.options);
            ADD_FAILURE() << "expected a StartError";
        } catch (const zp::StartError& e) {
            EXPECT_EQ(e.error_number(), c.expected_errno);
            EXPECT_NE(std::string(e.what()).find(c.expected_message), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ProcessRun, TimeOutKillsTheWholeGroupAndKeepsWhatWasWritten) {
    // The shell starts a grandchild that inherits the pipes: killing only the shell would
    // leave the pipes open and the call waiting for the grandchild.
    const auto started = std::chrono::steady_clock::now();
    const auto r = zp::run({"sh", "-c", "sleep 60 & echo $!; echo partial >&2; wait"}, {.timeout = 300ms});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.exit_code, -SIGKILL);
    EXPECT_EQ(r.err, "partial\n");
    EXPECT_LT(elapsed, 30s);  // far below the grandchild's 60 s: the run did not wait for it
    const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
    EXPECT_TRUE(wait_for_exit(grandchild, 10s));
}

TEST(ProcessRun, LeftoverGroupMembersDieWithTheRun) {
    // The child exits at once but leaves a grandchild that closed its output: the run must not
    // hand it to the system alive.
    const auto r = zp::run({"sh", "-c", "sleep 60 >/dev/null 2>&1 & echo $!"}, {.timeout = 30s});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    const pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
    EXPECT_TRUE(wait_for_exit(grandchild, 10s));
}

TEST(ProcessRun, ConcurrentRunsDoNotShareTheirPipes) {
    // A child started by another thread must not inherit our pipe ends, or our end of file
    // would wait for that unrelated child.
    std::vector<std::thread> threads;
    std::vector<zp::RunResult> results(4);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i] = zp::run({"sh", "-c", i == 0 ? "sleep 0.5; echo slow" : "echo fast"}, {.timeout = 30s});
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(results[0].out, "slow\n");
    for (std::size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i].out, "fast\n");
    }
}

TEST(ProcessRun, ChildInheritsNoDescriptorButItsStandardStreams) {
    // Opened without close-on-exec, as a library or a socket of the server may be.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    const auto r = zp::run({"sh", "-c", "ls /proc/$$/fd"});
    ::close(leaked);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::istringstream listed(r.out);
    std::set<std::string> fds;
    for (std::string fd; listed >> fd;) fds.insert(fd);
    // ls itself opens its directory as 3 in its own process, not in the shell's.
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"})) << r.out;
}

TEST(ProcessRun, CancelEndsRunsInProgressAtOnce) {
    zp::RunResult result;
    std::thread runner([&] { result = zp::run({"sleep", "600"}); });
    // The run registers its child once started; until then there is nothing to cancel.
    const auto cancelled = zorvel::test::poll_for([] { return zp::cancel_running(); }, 30s);
    runner.join();
    EXPECT_EQ(cancelled, 1u);
    EXPECT_EQ(result.exit_code, -SIGKILL);
    EXPECT_FALSE(result.succeeded());
}

TEST(ProcessRun, SetsTheResourceLimitsOfTheChild) {
    // The shell reports its own limits: address space in KiB, processor time in seconds.
    const auto limited = zp::run({"sh", "-c", "ulimit -v; ulimit -t; ulimit -c"},
                                 {.timeout = 10s, .limits = {.address_space_bytes = 256ull << 20, .cpu_time = 7s}});
    EXPECT_EQ(limited.out, "262144\n7\n0\n");
    // Without limits the child keeps ours.
    EXPECT_EQ(zp::run({"sh", "-c", "ulimit -t"}).out, "unlimited\n");
}

TEST(ProcessRun, AChildOverItsMemoryLimitFailsAlone) {
    // A string doubled past 128 MiB: the allocation fails inside the child, nothing else does.
    const auto r = zp::run({"awk", "BEGIN { s = \"x\"; while (length(s) < 300000000) s = s s }"},
                           {.timeout = 60s, .limits = {.address_space_bytes = 128ull << 20}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << r.err;
}

TEST(ProcessRun, AMissingLimitedProgramIsAStartError) {
    try {
        (void)zp::run({"zorvel-no-such-program"}, {.limits = {.cpu_time = 5s}});
        ADD_FAILURE() << "started";
    } catch (const zp::StartError& e) {
        EXPECT_EQ(e.error_number(), ENOENT);
        EXPECT_STREQ(e.what(), "Programme introuvable : zorvel-no-such-program");
    }
}
