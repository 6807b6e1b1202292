#pragma once
//! The real service (zorvel_page_service: the assembled Application on a port of the system's
//! choice) as a child process of the test, with a data root of its own: for faults that need a
//! kill -9, a signal or a lowered descriptor limit.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace zorvel::test {

struct ServiceProcessOptions {
    std::uint16_t port = 0;                   // 0: the system's choice
    std::optional<rlimit> descriptor_limit;   // set in the child before exec
    std::map<std::string, std::string> env;   // added to (or replacing) the test's environment
};

class ServiceProcess {
public:
    /// Starts the service with `root` as its installation root (its data under root/data) and
    /// waits until it listens. Throws when it does not start.
    explicit ServiceProcess(const std::filesystem::path& root, ServiceProcessOptions options = {});
    /// Kills the service if it still runs.
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    std::uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    /// Waits for the service to end; its wait status, or none when `limit` passed first.
    std::optional<int> wait(std::chrono::milliseconds limit);
    /// What it wrote on standard error.
    std::string stderr_text() const;

private:
    std::filesystem::path stderr_path_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    bool reaped_ = false;
};

/// An upload of 100 MB announced to the service, of which 2 MB are sent, on a connection of its
/// own: the state of the spool when the service dies in the middle of an upload.
class PartialUpload {
public:
    PartialUpload(std::uint16_t port, std::filesystem::path spool);
    /// Joins the sender, which ends when the service does.
    ~PartialUpload();
    PartialUpload(const PartialUpload&) = delete;
    PartialUpload& operator=(const PartialUpload&) = delete;

    /// Waits until the spool holds at least 1 MiB of it; false when it never did.
    bool await_spooling() const;

private:
    std::filesystem::path spool_;
    std::thread sender_;
};

/// Waits until a process (not necessarily ours) has ended; false when `limit` passed first.
bool await_process_end(pid_t pid, std::chrono::milliseconds limit);

/// A plain TCP connection to the service on 127.0.0.1:port, for tests that speak bytes to it; -1
/// when it cannot connect.
int connect_to_loopback(std::uint16_t port);

/// The names directly inside `dir` (none when it does not exist).
std::set<std::string> entries_in(const std::filesystem::path& dir);

/// Options whose PATH puts a stand-in `tool` (in dir/bin) first. A conversion, the run with an
/// argument that contains `marker` (by default the ffmpeg run that writes a fast-start MP4), writes
/// its process id to `pid_file` and then runs the shell command `conversion` in the same process
/// ("$@" holds the tool's arguments, $REAL_FFMPEG the real program), so that the test knows which
/// process to watch; any other run goes to the real tool.
ServiceProcessOptions with_conversion_stand_in(const std::filesystem::path& dir, const std::filesystem::path& pid_file,
                                               const std::string& conversion, const std::string& marker = "+faststart",
                                               const std::string& tool = "ffmpeg");

}  // namespace zorvel::test
