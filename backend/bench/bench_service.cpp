/*
 * Runs the backend as a child process on its own data root and reads CPU times from /proc. The
 * constructor makes sure the port is free, forks the program, then polls the health route until it
 * answers, which gives the ready time. SQL goes straight to the database file from this process,
 * beside the running service. Stopping ends the child first and deletes the data root afterwards,
 * and the destructor does the same if nobody asked earlier.
 */
#include "bench_service.hpp"

#include "bench_common.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace zorvel::bench {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // putenv keeps the pointer itself, which is fine here because the strings live in the
        // child's copy of memory until execv replaces it. execv does not search PATH, so argv[0]
        // must be a path.
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stderr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

bool service_health_ok() {
    const int fd = connect_loopback(kServicePort);
    if (fd < 0) return false;
    std::uint64_t bytes = 0;
    const int status = get_and_drain(fd, "/api/health", "Connection: close\r\n", bytes);
    ::close(fd);
    return status == 200;
}

ServiceProcess::ServiceProcess(const std::string& label)
    : root_(fs::temp_directory_path() / ("zorvel-" + label + "-" + std::to_string(::getpid()))) {
    // Checked before the fork, as another service's healthy answers would be taken for the
    // child's.
    if (service_health_ok()) throw std::runtime_error("port 8000 is already served: stop that service first");
    fs::create_directories(root_);
    const std::vector<std::string> env = {"ZORVEL_USE_XDG=1", "XDG_DATA_HOME=" + root_.string(),
                                          "XDG_CONFIG_HOME=" + (root_ / "config").string()};
    const auto start = Clock::now();
    pid_ = spawn({ZORVEL_BACKEND_PATH}, env);
    while (!service_health_ok()) {
        int status = 0;
        // waitpid returning the pid means that the child has already exited, so the wait ends at
        // once.
        if (seconds_since(start) > 30 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The destructor doesn't run when a constructor throws, so the clean-up is called
            // here.
            stop();
            throw std::runtime_error("the service did not answer within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ready_ms_ = seconds_since(start) * 1000;
}

ServiceProcess::~ServiceProcess() { stop(); }

fs::path ServiceProcess::database() const { return root_ / "zorvel/data/database.db"; }

fs::path ServiceProcess::technical_log() const { return root_ / "zorvel/data/logs/technical.log"; }

void ServiceProcess::exec_sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open(database().c_str(), &db) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + database().string());
    }
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed: " + message);
}

void ServiceProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // Makes a second call, such as the destructor's after an explicit stop, skip the signal.
        pid_ = -1;
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
}

CpuTimes process_cpu_times(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The text after ") " begins with field 3, hence the first index. Fields 14 and 15 are user
    // and system time in clock ticks: at 100 ticks per second, 250 become 2.5 s.
    for (int index = 3; rest >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    const auto ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {static_cast<double>(utime) / ticks, static_cast<double>(stime) / ticks};
}

double process_cpu_seconds(pid_t pid) { return process_cpu_times(pid).total(); }

}  // namespace zorvel::bench
