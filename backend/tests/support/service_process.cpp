/*
 * Runs the service as a child process, so that a test can signal or kill it without dying itself.
 * The constructor builds arguments and environment, forks, then reads the child's standard output
 * until the port line arrives; standard error goes to a file that stderr_text() reads back.
 * signal(), wait() and the destructor share pid_ and reaped_: once wait() has collected the status
 * the pid is left alone, because the system may give it to another process. The free functions and
 * PartialUpload set up or observe what happens around such a child.
 */
#include "support/service_process.hpp"

#include "support/http_client.hpp"
#include "support/poll.hpp"
#include "support/temp_dir.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace zorvel::test {
namespace {

// Searches the PATH of the test process itself. With "/a:/b" the first pass tries /a and moves
// start to 3; the second finds no colon, takes the rest of the string and, if that fails too,
// returns the bare name.
std::string program_on_path(const std::string& name) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (std::size_t start = 0;;) {
        const auto end = path.find(':', start);
        const std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) return name;
        start = end + 1;
    }
}

std::vector<std::string> child_environment(const std::filesystem::path& root,
                                           const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Nothing of the tester's own configuration or data reaches the service.
    env["HOME"] = (root / "home").string();
    env.erase("XDG_CONFIG_HOME");
    env.erase("XDG_DATA_HOME");
    // Applied last, so a caller's entry beats the inherited one and even the HOME set above.
    for (const auto& [k, v] : extra) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

}  // namespace

ServiceProcess::ServiceProcess(const std::filesystem::path& root, ServiceProcessOptions options)
    : stderr_path_(root / "service-stderr.log") {
    std::filesystem::create_directories(root / "home");
    const std::string program = ZORVEL_PAGE_SERVICE;
    const std::string root_text = root.string();
    const std::string frontend_text = (root / "frontend").string();
    const std::string port_text = std::to_string(options.port);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(root_text.c_str()),
                               const_cast<char*>(frontend_text.c_str()), const_cast<char*>(port_text.c_str()),
                               nullptr};
    // Strings and pointer arrays are built before fork(): if the test has other threads, the child
    // may only make async-signal-safe calls until exec, which rules out allocating. envp points
    // into env_strings, so that vector must not change afterwards.
    auto env_strings = child_environment(root, options.env);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2];
    // Close-on-exec drops the child's original descriptors, while the copies dup2 makes for its
    // standard streams stay open. Since the parent closes its own write end, a child that dies
    // early shows up as end of file.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
        // As a shell or the tray starts it: every signal at its default action and none blocked,
        // whatever the test runner set for itself.
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.descriptor_limit) ::setrlimit(RLIMIT_NOFILE, &*options.descriptor_limit);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err);
    // "listening <port>" once the service accepts connections, or the end of the output when it
    // did not start.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Slices of one second let the loop check its deadline even when the child prints nothing.
        if (::poll(&p, 1, 1000) <= 0) continue;
        char buffer[64];
        const auto n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // The destructor does not run for an object whose constructor throws, so the child has to be
    // killed and reaped here.
    if (line.find('\n') == std::string::npos) {
        signal(SIGKILL);
        wait(std::chrono::seconds(10));
        throw std::runtime_error("le service n'a pas démarré : " + stderr_text());
    }
    // In "listening 40123" the space is at index 9, so stoi reads from index 10 and stops at the
    // newline.
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.find(' ') + 1)));
}

ServiceProcess::~ServiceProcess() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

void ServiceProcess::signal(int sig) const {
    if (!reaped_ && pid_ > 0) ::kill(pid_, sig);
}

std::optional<int> ServiceProcess::wait(std::chrono::milliseconds limit) {
    if (reaped_) return std::nullopt;
    // A pidfd turns readable when the process ends, which gives the wait a time limit that waitpid
    // lacks. Polling does not reap, so waitpid still follows, with WNOHANG so that a child still
    // running yields none instead of blocking. The status is handed out once; later calls return
    // none.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(limit.count()));
        ::close(pidfd);
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    reaped_ = true;
    return status;
}

std::string ServiceProcess::stderr_text() const {
    std::ifstream in(stderr_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int connect_to_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool await_process_end(pid_t pid, std::chrono::milliseconds limit) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means that no such process exists any more, which counts as ended.
    if (pidfd < 0) return errno == ESRCH;
    pollfd p{pidfd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
    ::close(pidfd);
    return ended;
}

PartialUpload::PartialUpload(std::uint16_t port, std::filesystem::path spool)
    : spool_(std::move(spool)), sender_([port] {
          // The head announces 100000000 bytes but only 2 << 20 = 2097152 bytes of filler follow,
          // without a closing boundary, so the request stays incomplete.
          const std::string head =
              "POST /api/videos/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              "Content-Type: multipart/form-data; boundary=B0UND\r\nContent-Length: 100000000\r\n\r\n"
              "--B0UND\r\nContent-Disposition: form-data; name=\"file\"; filename=\"cours.mp4\"\r\n\r\n";
          try {
              HttpClient(port).raw(head + std::string(2 << 20, 'v'));
          } catch (const std::exception&) {  // the service dies under it
          }
      }) {}

PartialUpload::~PartialUpload() { sender_.join(); }

bool PartialUpload::await_spooling() const {
    return poll_until(
        [&] {
            for (const auto& name : entries_in(spool_)) {
                std::error_code ec;
                if (name.starts_with("upload-") && std::filesystem::file_size(spool_ / name, ec) >= (1u << 20))
                    return true;
            }
            return false;
        },
        std::chrono::seconds(60));
}

std::set<std::string> entries_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

ServiceProcessOptions with_conversion_stand_in(const std::filesystem::path& dir, const std::filesystem::path& pid_file,
                                               const std::string& conversion, const std::string& marker,
                                               const std::string& tool) {
    std::filesystem::create_directories(dir / "bin");
    const auto script = dir / "bin" / tool;
    const std::string pid = pid_file.string();
    std::ofstream(script) << "#!/bin/sh\nREAL_FFMPEG='" << program_on_path(tool) << "'\n"
                          << "for a in \"$@\"; do\n  case \"$a\" in *'" << marker << "'*)\n"
                          << "    echo $$ > '" << pid << ".part' && mv '" << pid << ".part' '" << pid << "'\n"
                          << "    " << conversion << "\n    exit $?;;\n  esac\ndone\n"
                          << "exec \"$REAL_FFMPEG\" \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ServiceProcessOptions options;
    options.env["PATH"] =
        (dir / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    return options;
}

}  // namespace zorvel::test
