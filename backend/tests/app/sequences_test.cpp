// The start and stop sequences as the subsystems attach them: the order the application names,
// each step on its side of the loop, and a stop that goes on past a failing step.
#include "app/lifecycle.hpp"
#include "core/service/assembly.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using zorvel::core::Assembly;
using zorvel::core::StepThread;

// Runs an io_context on a thread of its own for as long as a test lasts, so that loop steps have
// somewhere to run and can be told apart by thread id. Members are built in the order they are
// declared: the loop and its work guard must exist before the thread calls run().
struct LoopThread {
    boost::asio::io_context loop;
    // With no work guard, run() would return as soon as it found nothing queued, and a step posted
    // later would wait for a loop that had ended.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{loop.get_executor()};
    std::thread thread{[this] { loop.run(); }};
    ~LoopThread() {
        work.reset();
        // stop() makes run() return even if handlers are still queued. The join must follow before
        // the members go: the thread uses the loop, and destroying a std::thread that is still
        // joinable terminates the program.
        loop.stop();
        thread.join();
    }
};

}  // namespace

TEST(Assembly, GroupsComeOutInTheApplicationsOrderWhoeverFillsThemFirst) {
    Assembly assembly({"videos", "playback", "health"}, {}, {});
    // Filled as health, videos, playback, while the constructor names videos, playback, health.
    // Neither the order of filling nor the alphabetical one gives the expected list.
    assembly.group("health");
    assembly.group("videos");
    assembly.group("playback");
    std::vector<std::string> names;
    for (const auto& group : assembly.take_route_groups()) names.push_back(group.name());
    EXPECT_EQ(names, (std::vector<std::string>{"videos", "playback", "health"}));
}

TEST(Assembly, WiringMistakesAreReportedWhenTheServiceIsAssembled) {
    const auto noop = [] {};
    // Each entry builds its Assembly inside the lambda, so that even a throw from the constructor,
    // as for the doubled group name, happens within EXPECT_THROW.
    const std::vector<std::pair<std::string, std::function<void()>>> mistakes{
        {"a group outside the order", [] { Assembly({"videos"}, {}, {}).group("vidoes"); }},
        {"a group named twice in the order", [] { Assembly({"videos", "videos"}, {}, {}); }},
        {"a group nobody filled",
         [] {
             Assembly assembly({"videos", "health"}, {}, {});
             // Only videos is filled. That health is still empty can be known only once the groups
             // are taken.
             assembly.group("videos");
             assembly.take_route_groups();
         }},
        {"a step outside the order", [&] { Assembly({}, {"init_db"}, {}).on_start("init_bd", StepThread::workers, noop); }},
        {"a step registered twice",
         [&] {
             Assembly assembly({}, {}, {"stop_watcher"});
             assembly.on_stop("stop_watcher", StepThread::workers, noop);
             assembly.on_stop("stop_watcher", StepThread::workers, noop);
         }},
        {"a step nobody registered",
         [&] {
             // Both names are in the order but only init_db gets a step, so the gap shows when the
             // start steps are taken.
             Assembly assembly({}, {"init_db", "start_watcher"}, {});
             assembly.on_start("init_db", StepThread::workers, noop);
             assembly.take_start_steps();
         }},
    };
    for (const auto& [mistake, assemble] : mistakes) EXPECT_THROW(assemble(), std::logic_error) << mistake;
}

TEST(Sequences, StepsRunInOrderEachOnItsSideOfTheLoop) {
    LoopThread loop;
    Assembly assembly({}, {"schema", "timers", "radio"}, {"timers", "imports"});
    // Neither vector has a lock although steps write to them from different threads: the test
    // relies on each step ending before the next begins.
    std::vector<std::string> ran;
    std::vector<bool> on_loop;
    const auto step = [&](std::string name) {
        return [&, name] {
            ran.push_back(name);
            on_loop.push_back(std::this_thread::get_id() == loop.thread.get_id());
        };
    };
    // Registered in another order than they run, as the subsystems attach them.
    assembly.on_start("radio", StepThread::workers, step("radio"));
    assembly.on_start("timers", StepThread::loop, step("timers"));
    assembly.on_start("schema", StepThread::workers, step("schema"));
    assembly.on_stop("imports", StepThread::workers, step("imports"));
    // The name timers stands in both orders, so the stop step records another text to be told from
    // the start step.
    assembly.on_stop("timers", StepThread::loop, step("stop timers"));

    zorvel::app::Lifecycle lifecycle(loop.loop.get_executor());
    lifecycle.set_steps(assembly.take_start_steps(), assembly.take_stop_steps());
    lifecycle.run_start();
    lifecycle.run_stop();
    EXPECT_EQ(ran, (std::vector<std::string>{"schema", "timers", "radio", "stop timers", "imports"}));
    // Read side by side with the names above: only the two timers steps ran on the loop's thread.
    EXPECT_EQ(on_loop, (std::vector<bool>{false, true, false, true, false}));
}

TEST(Sequences, AFailingStartStepEndsTheStartAFailingStopStepDoesNot) {
    LoopThread loop;
    std::vector<std::string> ran;
    const auto fine = [&](std::string name) { return [&, name] { ran.push_back(name); }; };
    const auto failing = [&](std::string name) {
        return [&, name] {
            // The name is recorded before the throw, so a failed step still shows as having run.
            ran.push_back(name);
            throw std::runtime_error(name + " failed");
        };
    };
    Assembly assembly({}, {"schema", "watcher", "radio"}, {"scheduler", "watcher", "imports"});
    assembly.on_start("schema", StepThread::workers, fine("schema"));
    assembly.on_start("watcher", StepThread::workers, failing("watcher"));
    assembly.on_start("radio", StepThread::loop, fine("radio"));
    // One stop step fails on the loop and the next on the workers, so the stop has to get past a
    // failure on either side.
    assembly.on_stop("scheduler", StepThread::loop, failing("stop scheduler"));
    assembly.on_stop("watcher", StepThread::workers, failing("stop watcher"));
    assembly.on_stop("imports", StepThread::workers, fine("cancel imports"));

    zorvel::app::Lifecycle lifecycle(loop.loop.get_executor());
    lifecycle.set_steps(assembly.take_start_steps(), assembly.take_stop_steps());
    // The step's own exception reaches the caller of run_start, and radio, which comes after the
    // failing watcher, is not run.
    EXPECT_THROW(lifecycle.run_start(), std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"schema", "watcher"})) << "the service does not serve";
    ran.clear();
    // The stop runs in full even though the start broke off halfway.
    lifecycle.run_stop();
    EXPECT_EQ(ran, (std::vector<std::string>{"stop scheduler", "stop watcher", "cancel imports"}))
        << "the running imports are cancelled whatever failed before";
}
