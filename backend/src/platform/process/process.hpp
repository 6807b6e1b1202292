#pragma once
//! Child processes started from an argument list (never a shell): captured runs with a time limit, and detached starts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::process {

/// The program could not be started at all (not found, not executable, no resources).
/// Its message is in French and names the program.
class StartError : public std::runtime_error {
public:
    StartError(const std::string& message, int error_number)
        : std::runtime_error(message), error_number_(error_number) {}
    /// The errno of the failed start (ENOENT when the program does not exist).
    int error_number() const noexcept { return error_number_; }

private:
    int error_number_;
};

/// Kernel limits of the child (setrlimit), for programs that read untrusted input: a file
/// crafted to exhaust memory or time can then only end the child.
struct ResourceLimits {
    /// Largest address space (RLIMIT_AS) in bytes: allocations beyond it fail inside the child.
    std::optional<std::uint64_t> address_space_bytes = std::nullopt;
    /// Processor time (RLIMIT_CPU): past it the kernel ends the child with SIGXCPU, then SIGKILL.
    std::optional<std::chrono::seconds> cpu_time = std::nullopt;

    bool any() const noexcept { return address_space_bytes || cpu_time; }
};

struct RunOptions {
    /// After this delay the child and everything it started are killed; none means no limit.
    std::optional<std::chrono::milliseconds> timeout = std::nullopt;
    /// Directory the child starts in; none keeps ours.
    std::optional<std::filesystem::path> working_dir = std::nullopt;
    /// Limits set on the child; a limited child also writes no core file.
    ResourceLimits limits = {};
    /// Sees standard output as it arrives, on the calling thread, before the run ends (a long
    /// conversion reports how far it is); it must not throw. The whole output is still in
    /// RunResult::out.
    std::function<void(std::string_view chunk)> on_output = nullptr;
};

struct RunResult {
    /// Exit status of the program; minus the signal number when a signal ended it.
    int exit_code = -1;
    /// True when the time limit ran out and the process group was killed.
    bool timed_out = false;
    std::string out;
    std::string err;

    bool succeeded() const noexcept { return !timed_out && exit_code == 0; }
};

/// Runs argv[0] (looked up in PATH when it has no slash) with the rest as its arguments and
/// waits for it, capturing standard output and standard error; standard input is empty.
/// The child leads a process group of its own: on time-out the whole group is killed, and
/// whatever of the group is still alive when the call returns is killed too, so a run never
/// leaves anything behind. The child is killed if the service dies, and inherits no descriptor
/// of the service but its standard streams. Throws StartError when the program cannot be started.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

/// Kills the process group of every run() in progress; each of those calls then returns with the
/// child ended by SIGKILL (exit_code -9). Used when the service stops: a conversion would otherwise
/// hold the stop for its whole length. Returns how many runs were ended.
std::size_t cancel_running();

struct DetachedOptions {
    std::optional<std::filesystem::path> working_dir = std::nullopt;
};

/// Starts a program that outlives this call (and the service), in a session of its own, with its
/// standard streams on /dev/null. It is reaped when it ends, so it never stays a zombie.
/// Returns its process id. Throws StartError when the program cannot be started.
int start_detached(const std::vector<std::string>& argv, const DetachedOptions& options = {});

}  // namespace zorvel::process
