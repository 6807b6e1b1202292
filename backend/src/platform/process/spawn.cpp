#include "platform/process/spawn.hpp"

#include "platform/process/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorvel::process::detail {
namespace {

// The signals the service handles or ignores; a child gets their default actions back.
constexpr int kResetSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2};

// Where execve looks for the program, worked out before fork: the child may not allocate.
std::vector<std::string> program_candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) return {program};
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto end = dirs.find(':', start);
        const auto dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Every descriptor but the standard streams and `keep` is closed in the child, whatever flag it
// carries: a descriptor opened without close-on-exec anywhere in the process (a library's, or
// one another thread is opening right now) must never reach a program we start. A listening
// socket inherited by an ffmpeg that outlives the service keeps the port taken.
void close_inherited(int keep) {
    if ((keep == 3 || ::syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) == 0) &&
        ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) == 0)
        return;
    rlimit limit{};
    const int top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? static_cast<int>(limit.rlim_cur)
                        : 65536;
    for (int fd = 3; fd < top; ++fd)
        if (fd != keep) ::close(fd);
}

// Limits for programs that read untrusted input: a file crafted to exhaust memory or time can
// then only end the child. Set between fork and exec, they hold from the program's first
// instruction.
void apply_limits(const ResourceLimits& limits) {
    if (!limits.any()) return;
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (limits.address_space_bytes) {
        const rlimit as{*limits.address_space_bytes, *limits.address_space_bytes};
        ::setrlimit(RLIMIT_AS, &as);
    }
    if (limits.cpu_time) {
        // SIGXCPU at the soft limit; the hard limit a second later kills a child that ignores it.
        const auto seconds = static_cast<rlim_t>(limits.cpu_time->count());
        const rlimit cpu{seconds, seconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
}

int attach(int target, int source_fd, int open_flags) {
    const int fd = source_fd >= 0 ? source_fd : ::open("/dev/null", open_flags);
    if (fd < 0 || ::dup2(fd, target) < 0) return -1;
    if (source_fd < 0 && fd != target) ::close(fd);
    return 0;
}

// Runs in the forked child: async-signal-safe calls only, then exec. On failure the errno goes
// to the parent through `report`, which exec closes on success.
[[noreturn]] void become_child(const SpawnRequest& request, pid_t parent, const std::vector<std::string>& candidates,
                               char* const* args, int report) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : kResetSignals) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int error = 0;
    if (request.new_session) {
        ::setsid();
    } else {
        ::setpgid(0, 0);
        // The child dies with the service, even one killed with SIGKILL; the signal follows the
        // death of the thread that forked, and callers wait for their child on that thread.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // the service died before the line above
    }
    if (attach(STDIN_FILENO, -1, O_RDONLY) < 0 || attach(STDOUT_FILENO, request.stdout_fd, O_WRONLY) < 0 ||
        attach(STDERR_FILENO, request.stderr_fd, O_WRONLY) < 0 ||
        (request.working_dir && ::chdir(request.working_dir->c_str()) < 0)) {
        error = errno;
    } else {
        apply_limits(request.limits);
        close_inherited(report);
        error = ENOENT;
        for (const auto& candidate : candidates) {
            ::execve(candidate.c_str(), args, environ);
            if (errno != ENOENT && errno != ENOTDIR) {
                error = errno;
                if (errno != EACCES) break;  // a later directory may still hold a runnable one
            }
        }
    }
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

}  // namespace

std::string start_error_message(const std::string& program, int error_number) {
    if (error_number == ENOENT) {
        return "Programme introuvable : " + program;
    }
    return "Impossible de lancer " + program + " : " + std::strerror(error_number);
}

pid_t spawn(const SpawnRequest& request) {
    if (request.argv.empty() || request.argv.front().empty()) {
        throw StartError("Impossible de lancer un programme : commande vide", EINVAL);
    }
    const auto candidates = program_candidates(request.argv.front());
    std::vector<char*> args;
    args.reserve(request.argv.size() + 1);
    for (const auto& arg : request.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw StartError(start_error_message(request.argv.front(), errno), errno);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) become_child(request, parent, candidates, args.data(), report[1]);
    const int fork_error = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw StartError(start_error_message(request.argv.front(), fork_error), fork_error);
    }
    int child_error = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got != static_cast<ssize_t>(sizeof child_error)) return pid;  // exec closed the pipe: running

    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    if (child_error == ENOENT && request.working_dir && !std::filesystem::is_directory(*request.working_dir, ignored)) {
        throw StartError("Dossier de travail introuvable : " + request.working_dir->string(), child_error);
    }
    throw StartError(start_error_message(request.argv.front(), child_error), child_error);
}

}  // namespace zorvel::process::detail
