#pragma once
//! The real ZorvelBackend run as a child process on port 8000 with a throw-away data root,
//! for benchmarks that measure the service from outside.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvel::bench {

inline constexpr std::uint16_t kServicePort = 8000;

/// Starts a program with extra environment entries, its standard error sent to /dev/null.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env);

/// True when 127.0.0.1:8000 answers /api/health with 200.
bool service_health_ok();

class ServiceProcess {
public:
    /// Starts the service on a fresh data root and waits (at most 30 s) for its first healthy answer.
    /// Throws when port 8000 is already served or the service never answers.
    explicit ServiceProcess(const std::string& label);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& root() const { return root_; }
    /// Milliseconds from the fork to the first 200 of /api/health.
    double ready_ms() const { return ready_ms_; }
    std::filesystem::path database() const;
    std::filesystem::path technical_log() const;
    /// Runs SQL on the service's database file; throws with SQLite's message.
    void exec_sql(const std::string& sql) const;
    /// Stops the service (SIGTERM) and removes the data root.
    void stop();

private:
    std::filesystem::path root_;
    pid_t pid_ = -1;
    double ready_ms_ = 0;
};

/// CPU time of a process in seconds, from /proc: in its own code and in the kernel on its behalf.
struct CpuTimes {
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
};
CpuTimes process_cpu_times(pid_t pid);

/// User plus system CPU time of a process, in seconds.
double process_cpu_seconds(pid_t pid);

}  // namespace zorvel::bench
