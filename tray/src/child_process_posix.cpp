#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace zorvel::tray {

struct ChildProcess::Native {};

ChildProcess::ChildProcess(long long pid, std::unique_ptr<Native> native) : pid_(pid), native_(std::move(native)) {}

ChildProcess::~ChildProcess() {
    // The owner waits for the child before dropping it; a child still unreaped here would linger
    // as a zombie, so collect it if it has ended by now.
    std::lock_guard guard(lock_);
    if (!ended_) ::waitpid(static_cast<pid_t>(pid_), nullptr, WNOHANG);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const QStringList& command, QString& error) {
    if (command.isEmpty()) {
        error = QStringLiteral("commande vide");
        return nullptr;
    }
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<size_t>(command.size()));
    for (const QString& part : command) encoded.push_back(part.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& part : encoded) argv.push_back(part.data());
    argv.push_back(nullptr);

    // The child starts with default signal handling and nothing blocked, whatever the tray's threads
    // had set, so that the termination request always reaches it; and it keeps only the standard
    // streams, not the tray's display connection or sockets.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signal_set;
    sigemptyset(&signal_set);
    posix_spawnattr_setsigmask(&attributes, &signal_set);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&signal_set, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &signal_set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t file_actions;
    posix_spawn_file_actions_init(&file_actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&file_actions, 3);
#endif

    pid_t pid = 0;
    // glibc's posix_spawn reports a failed exec (missing or non-executable program) as its result.
    const int result = ::posix_spawn(&pid, argv[0], &file_actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&file_actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        error = QString::fromLocal8Bit(std::strerror(result));
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::make_unique<Native>()));
}

int ChildProcess::wait_for_exit() {
    // Wait without reaping so that the id stays ours until the lock is held.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard guard(lock_);
    if (!ended_) {
        int status = 0;
        if (::waitpid(static_cast<pid_t>(pid_), &status, 0) == static_cast<pid_t>(pid_)) {
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ended_ = true;
    }
    return exit_status_;
}

void ChildProcess::request_termination() {
    std::lock_guard guard(lock_);
    if (!ended_) ::kill(static_cast<pid_t>(pid_), SIGTERM);
}

bool ChildProcess::has_ended() {
    std::lock_guard guard(lock_);
    if (ended_) return true;
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return info.si_pid != 0;
}

}  // namespace zorvel::tray
