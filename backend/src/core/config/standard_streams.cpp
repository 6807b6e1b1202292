#include "core/config/standard_streams.hpp"

#if defined(_WIN32)
#include <io.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#endif

namespace zorvel::config {

void attach_missing_standard_streams() {
#if defined(_WIN32)
    // A windowless start has no console: the C runtime's descriptors have no handle behind them.
    if (_get_osfhandle(0) < 0) std::freopen("NUL", "r", stdin);
    if (_get_osfhandle(1) < 0) std::freopen("NUL", "w", stdout);
    if (_get_osfhandle(2) < 0) std::freopen("NUL", "w", stderr);
#else
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free descriptor, which may already be `fd` itself.
        const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
#endif
}

}  // namespace zorvel::config
