#include "platform/process/child_pipe.hpp"
#include "platform/process/process.hpp"
#include "platform/process/spawn.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace zorvel::process {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd we cannot sleep until the child exits, so we look again at this pace.
constexpr int EXIT_POLL_SLICE_MS = 20;

int open_pidfd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// True when the child has exited; it stays unreaped (a zombie) so that its process id, which
// is also the id of its group, cannot be reused before we have killed what is left of the group.
bool has_exited(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return true;  // nothing left to wait for
        }
    }
    return info.si_pid == pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return -WTERMSIG(status);
    }
    return -1;
}

// The process groups of the runs in progress, so that a stop can end them. A group is removed
// before its leader is reaped: until then its id cannot name another group.
std::mutex running_mutex;
std::set<pid_t> running_groups;

void track(pid_t pid) {
    std::lock_guard lock(running_mutex);
    running_groups.insert(pid);
}

void untrack(pid_t pid) {
    std::lock_guard lock(running_mutex);
    running_groups.erase(pid);
}

int milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
    detail::ChildPipe out_pipe;
    detail::ChildPipe err_pipe;
    const pid_t pid = detail::spawn({.argv = argv,
                                     .working_dir = options.working_dir,
                                     .stdout_fd = out_pipe.write_fd(),
                                     .stderr_fd = err_pipe.write_fd(),
                                     .new_session = false,
                                     .limits = options.limits});
    out_pipe.close_write_end();
    err_pipe.close_write_end();
    track(pid);

    RunResult result;
    const int pidfd = open_pidfd(pid);
    const std::optional<Clock::time_point> deadline =
        options.timeout ? std::optional(Clock::now() + *options.timeout) : std::nullopt;

    // Output is read until both pipes are closed and the child has exited: a grandchild still
    // writing belongs to the run, and the deadline bounds the whole of it.
    bool out_open = true;
    bool err_open = true;
    bool exited = false;
    while (out_open || err_open || !exited) {
        int wait_ms = deadline ? milliseconds_until(*deadline) : -1;
        if (deadline && wait_ms == 0) {
            result.timed_out = true;
            break;
        }
        if (!exited && pidfd < 0 && (wait_ms < 0 || wait_ms > EXIT_POLL_SLICE_MS)) {
            wait_ms = EXIT_POLL_SLICE_MS;
        }
        pollfd fds[3] = {{out_open ? out_pipe.read_fd() : -1, POLLIN, 0},
                         {err_open ? err_pipe.read_fd() : -1, POLLIN, 0},
                         {!exited ? pidfd : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, wait_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            if (fds[0].revents != 0) {
                const std::size_t before = result.out.size();
                out_open = out_pipe.drain_into(result.out);
                if (options.on_output && result.out.size() > before) {
                    options.on_output(std::string_view(result.out).substr(before));
                }
            }
            if (fds[1].revents != 0) {
                err_open = err_pipe.drain_into(result.err);
            }
        }
        if (!exited) {
            exited = has_exited(pid);  // the pidfd only wakes us; the answer comes from here
        }
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    // The leader is not reaped yet, so the group id still names our group and no other.
    untrack(pid);
    ::kill(-pid, SIGKILL);
    result.exit_code = reap(pid);
    return result;
}

std::size_t cancel_running() {
    std::lock_guard lock(running_mutex);
    for (const pid_t group : running_groups) ::kill(-group, SIGKILL);
    return running_groups.size();
}

}  // namespace zorvel::process
