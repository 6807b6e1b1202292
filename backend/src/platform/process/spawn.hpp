#pragma once
//! The one place that turns an argument list into a child process (fork and exec, no shell).

#include "platform/process/process.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zorvel::process::detail {

struct SpawnRequest {
    const std::vector<std::string>& argv;
    const std::optional<std::filesystem::path>& working_dir;
    int stdout_fd = -1;  // -1: /dev/null
    int stderr_fd = -1;  // -1: /dev/null
    /// A new session (detached start) rather than a new process group led by the child.
    bool new_session = false;
    ResourceLimits limits = {};
};

/// Starts the child; throws StartError when it cannot be started.
pid_t spawn(const SpawnRequest& request);

/// The French text of a start failure, naming the program.
std::string start_error_message(const std::string& program, int error_number);

}  // namespace zorvel::process::detail
