/*
 * Sets the process-wide SIGPIPE action through sigaction, with no flags and an empty mask.
 */
#include "platform/process/broken_pipe.hpp"

#include <csignal>

namespace zorvel::process {

void ignore_broken_pipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace zorvel::process
