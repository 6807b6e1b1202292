/*
 * A background thread accepts connections from stub processes, parses each greeting and appends an
 * entry to a list that tests address by index, in order of acceptance. The lock guards that list,
 * and the condition variable announces each addition. Entries are not removed and their
 * descriptors stay open until destruction, so an index stays valid once its entry exists. Tests
 * therefore wait for the entry first; an index beyond the list throws.
 */
#include "stub_children.hpp"

#include "socket_util.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvel::tray::testing {

StubChildren::StubChildren() {
    listener_ = listen_on_loopback(port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Started last, because the loop uses the listener and the pipe at once.
    thread_ = std::thread([this] { accept_loop(); });
}

StubChildren::~StubChildren() {
    (void)!::write(wake_[1], "x", 1);
    // The byte in the pipe ends the endless poll. Joining comes before the closes because the loop
    // still uses these descriptors and the list until it returns.
    thread_.join();
    for (const Child& child : children_) ::close(child.fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

QStringList StubChildren::command() const {
    return {QStringLiteral(ZORVEL_TRAY_STUB_BACKEND), QString::number(port_)};
}

void StubChildren::accept_loop() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) continue;
        if (entries[1].revents != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Read without the lock, so queries are not held up for the up to 5 seconds a greeting may
        // take.
        std::istringstream hello(read_until(client, "\n", std::chrono::seconds(5)));
        // The time is taken after the greeting was read, so it marks the report, not the launch. A
        // greeting "4210 4200" gives pid 4210 and parent 4200; an empty one leaves both 0.
        Child child{client, 0, 0, std::chrono::steady_clock::now()};
        hello >> child.pid >> child.parent_pid;
        std::lock_guard guard(lock_);
        children_.push_back(child);
        changed_.notify_all();
    }
}

int StubChildren::started() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(children_.size());
}

bool StubChildren::wait_for_started(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    // Counts all stubs since construction, so it returns at once if enough have already reported.
    return changed_.wait_for(guard, timeout, [&] { return static_cast<int>(children_.size()) >= count; });
}

long long StubChildren::pid(int index) const {
    std::lock_guard guard(lock_);
    return children_.at(static_cast<size_t>(index)).pid;
}

long long StubChildren::parent_pid(int index) const {
    std::lock_guard guard(lock_);
    return children_.at(static_cast<size_t>(index)).parent_pid;
}

std::chrono::steady_clock::time_point StubChildren::started_at(int index) const {
    std::lock_guard guard(lock_);
    return children_.at(static_cast<size_t>(index)).started_at;
}

void StubChildren::tell_exit(int index, int status) {
    int fd = 0;
    {
        std::lock_guard guard(lock_);
        fd = children_.at(static_cast<size_t>(index)).fd;
    }
    // Sent after the lock is released, so a blocking send cannot stall the accepting thread.
    send_all(fd, "exit " + std::to_string(status) + "\n");
}

bool StubChildren::wait_for_gone(int index, std::chrono::milliseconds timeout) {
    int fd = 0;
    {
        std::lock_guard guard(lock_);
        fd = children_.at(static_cast<size_t>(index)).fd;
    }
    // The stub never writes after its greeting, so readable means closed.
    if (!wait_readable(fd, timeout)) return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK) == 0;
}

}  // namespace zorvel::tray::testing
