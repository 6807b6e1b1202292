/*
 * Runs the supervisor against real stub child processes and a stub health server, and watches when
 * children start, end and are replaced. The tests drive it from three sides: the child's exit, the
 * answers to the health polls, and direct calls to stop() or restart_now(). Children are numbered
 * from 0 in order of their start, so child 1 is the first replacement. Most steps wait for an
 * event before the next one, because the supervisor reacts a little after its cause.
 */
#include "backend_supervisor.hpp"

#include "stub_children.hpp"
#include "stub_http_server.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using namespace std::chrono_literals;
using testing::StubChildren;
using testing::StubHttpServer;

// An upper limit for events that should come much sooner, wide enough for a slow machine.
constexpr auto event_timeout = 10s;

/// The stub's connection closes as its process exits; the supervisor sees the end a moment later.
bool wait_until_offline(const BackendSupervisor& supervisor) {
    const auto deadline = std::chrono::steady_clock::now() + event_timeout;
    while (supervisor.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Asked afresh after the loop, so the result is the state at the end, whichever condition
    // ended it.
    return !supervisor.is_running();
}

// Each test's supervisor is a local variable, so it is destroyed before these members and the
// server and stubs outlive it.
class SupervisorTest : public ::testing::Test {
protected:
    // The default interval of one hour keeps periodic polls from interfering in tests about exits
    // and restarts; tests about polling pass a few milliseconds instead.
    SupervisorOptions fast_options(std::chrono::milliseconds poll_interval = 1h) const {
        SupervisorOptions options;
        options.health_url = health.url(QStringLiteral("/api/health"));
        options.restart_pause = 200ms;
        options.poll_interval = poll_interval;
        options.poll_timeout = 1s;
        return options;
    }

    StubHttpServer health;
    StubChildren children;
};

TEST_F(SupervisorTest, ChildEndingWithAnyStatusIsStartedAgainAfterThePause) {
    for (const int status : {0, 3, 255}) {
        SCOPED_TRACE(status);
        // Fresh stubs for each status, so that the indexes 0 and 1 start over in every round.
        StubChildren stubs;
        BackendSupervisor supervisor(stubs.command(), fast_options());
        supervisor.start();
        ASSERT_TRUE(stubs.wait_for_started(1, event_timeout));
        EXPECT_TRUE(supervisor.is_running());

        stubs.tell_exit(0, status);
        ASSERT_TRUE(stubs.wait_for_gone(0, event_timeout));
        const auto ended_at = std::chrono::steady_clock::now();
        ASSERT_TRUE(stubs.wait_for_started(2, event_timeout));
        // The pause is 200 ms, but ended_at is taken only once the test has noticed the exit, a
        // little after it happened. The 50 ms of slack absorbs that delay.
        EXPECT_GE(stubs.started_at(1) - ended_at, 150ms) << "started again before the pause";
        EXPECT_NE(stubs.pid(0), stubs.pid(1));
    }
}

TEST_F(SupervisorTest, StatusIsOfflineWhileTheChildAwaitsItsRestart) {
    SupervisorOptions options = fast_options();
    options.restart_pause = 1h;  // the restart never comes during the test
    BackendSupervisor supervisor(children.command(), options);
    supervisor.start();
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    children.tell_exit(0, 0);
    ASSERT_TRUE(children.wait_for_gone(0, event_timeout));
    EXPECT_TRUE(wait_until_offline(supervisor));
    EXPECT_EQ(children.started(), 1);
}

// Three failures in a row end a child. The script holds four, but the 200 in the middle keeps the
// longest run at two; a count that was not reset would reach three at the fourth request.
TEST_F(SupervisorTest, AFailureFollowedBySuccessResetsTheCount) {
    health.script({503, 503, 200, 503, 503});
    health.set_default_status(200);
    BackendSupervisor supervisor(children.command(), fast_options(20ms));
    supervisor.start();
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    // Five scripted answers and three more from the default 200, so the polls have gone well past
    // the last scripted failure.
    ASSERT_TRUE(health.wait_for_requests(8, event_timeout));
    EXPECT_EQ(children.started(), 1);
    // A zero time-out makes this a check of the present state, not a wait.
    EXPECT_FALSE(children.wait_for_gone(0, 0ms));
    EXPECT_TRUE(supervisor.is_running());
}

TEST_F(SupervisorTest, ThreeFailedPollsInARowEndAndRestartTheChild) {
    BackendSupervisor supervisor(children.command(), fast_options(20ms));
    supervisor.start();
    // The failures begin once the stub has reported in, so that it is the one ended.
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    health.script({503, 503, 503});
    ASSERT_TRUE(children.wait_for_gone(0, event_timeout));
    // A lower bound only, since polls answered before the script was set are counted as well.
    EXPECT_GE(health.requests(), 3);
    ASSERT_TRUE(children.wait_for_started(2, event_timeout));
}

TEST_F(SupervisorTest, UnansweredPollsCountAsFailures) {
    SupervisorOptions options = fast_options(20ms);
    options.poll_timeout = 100ms;
    BackendSupervisor supervisor(children.command(), options);
    supervisor.start();
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    // Each poll gives up after 100 ms, so the server's answer at 400 ms comes too late whatever
    // its status.
    health.set_delay(400ms);  // longer than the poll's time-out
    ASSERT_TRUE(children.wait_for_gone(0, event_timeout));
    ASSERT_TRUE(children.wait_for_started(2, event_timeout));
}

TEST_F(SupervisorTest, NoPollWhileTheChildIsDown) {
    SupervisorOptions options = fast_options(10ms);
    // Longer than the usual 200 ms, to leave room for the 600 ms window examined below.
    options.restart_pause = 800ms;
    BackendSupervisor supervisor(children.command(), options);
    supervisor.start();
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    ASSERT_TRUE(health.wait_for_requests(2, event_timeout));
    children.tell_exit(0, 0);
    ASSERT_TRUE(children.wait_for_gone(0, event_timeout));
    ASSERT_TRUE(wait_until_offline(supervisor));
    const auto offline_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(children.wait_for_started(2, event_timeout));
    // Inside the pause, clear of a poll under way at the exit and of the new child's first polls,
    // every 10 ms poll would otherwise have reached the server.
    EXPECT_EQ(health.requests_between(offline_at + 100ms, offline_at + 700ms), 0);
    // The target is one more than the count so far, so earlier polls cannot satisfy it.
    EXPECT_TRUE(health.wait_for_requests(health.requests() + 1, event_timeout)) << "polls resume with the new child";
}

TEST_F(SupervisorTest, StopEndsTheChildAndNoneIsStartedAgain) {
    BackendSupervisor supervisor(children.command(), fast_options(20ms));
    supervisor.start();
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    supervisor.stop();
    ASSERT_TRUE(children.wait_for_gone(0, event_timeout));
    // The count is read only after the supervisor reports that it has stopped, when a restart
    // caused by the child's end would no longer be pending.
    ASSERT_TRUE(supervisor.wait_until_stopped(event_timeout));
    EXPECT_EQ(children.started(), 1);
    EXPECT_FALSE(supervisor.is_running());
}

TEST_F(SupervisorTest, RestartNowEndsTheChildAndStartsAnother) {
    // With polls an hour apart, the restart can only come from the call below.
    BackendSupervisor supervisor(children.command(), fast_options());
    supervisor.start();
    ASSERT_TRUE(children.wait_for_started(1, event_timeout));
    supervisor.restart_now();
    ASSERT_TRUE(children.wait_for_gone(0, event_timeout));
    ASSERT_TRUE(children.wait_for_started(2, event_timeout));
}

// Two ways to fail: a path that does not exist, and a file that exists but has no execute
// permission, since QFile creates it without one.
TEST_F(SupervisorTest, ProgramThatCannotStartLeavesTheSupervisorOffline) {
    QTemporaryDir directory;
    const QString not_executable = directory.filePath(QStringLiteral("ZorvelBackend"));
    QFile file(not_executable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& program : {directory.filePath(QStringLiteral("missing/ZorvelBackend")), not_executable}) {
        SCOPED_TRACE(program.toStdString());
        BackendSupervisor supervisor({program}, fast_options(10ms));
        supervisor.start();
        // Checked with no wait, so the failed start must already be known when start() returns.
        EXPECT_FALSE(supervisor.is_running());
        supervisor.restart_now();  // nothing to end; must not fail
        supervisor.stop();
        EXPECT_TRUE(supervisor.wait_until_stopped(event_timeout));
        EXPECT_FALSE(supervisor.is_running());
    }
    // Polls were set 10 ms apart, yet none is sent while no child runs.
    EXPECT_EQ(health.requests(), 0);
}

}  // namespace
}  // namespace zorvel::tray
