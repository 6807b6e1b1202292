#include "platform/process/spawn.hpp"

#include "platform/process/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>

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

    std::vector<char*> args;
    args.reserve(request.argv.size() + 1);
    for (const auto& arg : request.argv) {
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
        throw StartError(start_error_message(request.argv.front(), rc), rc);
    }
    return pid;
}

}  // namespace zorvel::process::detail
