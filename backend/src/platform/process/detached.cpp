#include "platform/process/process.hpp"
#include "platform/process/spawn.hpp"

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace zorvel::process {

int start_detached(const std::vector<std::string>& argv, const DetachedOptions& options) {
    const pid_t pid = detail::spawn({.argv = argv,
                                     .working_dir = options.working_dir,
                                     .stdout_fd = -1,
                                     .stderr_fd = -1,
                                     .new_session = true});
    // One small waiting thread per detached child: it sleeps in waitpid and reaps the child the
    // moment it ends, whoever else is running. Detached starts are rare (restarts, browsers).
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<int>(pid);
}

}  // namespace zorvel::process
