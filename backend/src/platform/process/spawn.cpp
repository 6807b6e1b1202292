#include "platform/process/spawn.hpp"

#include "platform/process/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace zorvel::process::detail {
namespace {

// posix_spawn's attribute and file-action objects need explicit destruction on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

void redirect(posix_spawn_file_actions_t& actions, int target, int source_fd, int open_flags) {
    if (source_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, source_fd, target);
    } else {
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", open_flags, 0);
    }
}

// The executable argv[0] names, looked up in PATH like posix_spawnp does; none when absent.
std::optional<std::string> find_program(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        if (::access(program.c_str(), X_OK) == 0) return program;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto end = dirs.find(':');
        const std::string dir(dirs.substr(0, end));
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(end + 1);
    }
}

// posix_spawn runs no code of ours between fork and exec, so a limited child is started
// through prlimit(1) (util-linux, always installed), which sets the limits on itself and then
// executes the program: the limits hold from the program's first instruction. The program is
// resolved here so that a missing one is still a start error rather than an exit status.
std::vector<std::string> limited_argv(const std::vector<std::string>& argv, const ResourceLimits& limits) {
    const auto program = find_program(argv.front());
    if (!program) throw StartError(start_error_message(argv.front(), ENOENT), ENOENT);
    std::vector<std::string> wrapped{"prlimit", "--core=0"};
    if (limits.address_space_bytes) wrapped.push_back("--as=" + std::to_string(*limits.address_space_bytes));
    if (limits.cpu_time) {
        // SIGXCPU at the soft limit; the hard limit a second later kills a child that ignores it.
        const auto seconds = limits.cpu_time->count();
        wrapped.push_back("--cpu=" + std::to_string(seconds) + ":" + std::to_string(seconds + 1));
    }
    wrapped.push_back("--");
    wrapped.push_back(*program);
    wrapped.insert(wrapped.end(), argv.begin() + 1, argv.end());
    return wrapped;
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
    SpawnSetup setup;

    // The service ignores SIGPIPE and may block signals in its threads; both would be
    // inherited through exec and change how the child behaves, so the child starts clean.
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, sig);
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    flags |= request.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setflags(&setup.attr_, flags);
    posix_spawnattr_setsigmask(&setup.attr_, &empty_mask);
    posix_spawnattr_setsigdefault(&setup.attr_, &defaults);
    posix_spawnattr_setpgroup(&setup.attr_, 0);

    posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    redirect(setup.actions_, STDOUT_FILENO, request.stdout_fd, O_WRONLY);
    redirect(setup.actions_, STDERR_FILENO, request.stderr_fd, O_WRONLY);
    if (request.working_dir) {
        posix_spawn_file_actions_addchdir_np(&setup.actions_, request.working_dir->c_str());
    }

    const std::vector<std::string> argv =
        request.limits.any() ? limited_argv(request.argv, request.limits) : request.argv;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args.front(), &setup.actions_, &setup.attr_, args.data(), environ);
    if (rc != 0) {
        std::error_code ignored;
        if (rc == ENOENT && request.working_dir && !std::filesystem::is_directory(*request.working_dir, ignored)) {
            throw StartError("Dossier de travail introuvable : " + request.working_dir->string(), rc);
        }
        throw StartError(start_error_message(argv.front(), rc), rc);
    }
    return pid;
}

}  // namespace zorvel::process::detail
