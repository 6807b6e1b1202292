/*
 * One thread serves one connection at a time: it reads the request head, records it, picks a
 * status, holds the answer for the set delay, replies and closes. Tests configure it and read its
 * counters from their own thread under the same lock. The condition variable has two kinds of
 * waiter: tests waiting for a request count, and the serving thread holding back an answer.
 * Shutdown therefore signals both that variable and the pipe that wakes the accept loop.
 */
#include "stub_http_server.hpp"

#include "socket_util.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorvel::tray::testing {

StubHttpServer::StubHttpServer() {
    listener_ = listen_on_loopback(port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { serve(); });
}

StubHttpServer::~StubHttpServer() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so an answer being held back cannot miss the notification between
        // checking the flag and going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void StubHttpServer::script(const std::vector<int>& statuses) {
    std::lock_guard guard(lock_);
    // Replaces any statuses left over. With {503, 503} and a default of 200, the third request
    // gets 200.
    scripted_.assign(statuses.begin(), statuses.end());
}

void StubHttpServer::set_default_status(int status) {
    std::lock_guard guard(lock_);
    default_status_ = status;
}

void StubHttpServer::set_delay(std::chrono::milliseconds delay) {
    std::lock_guard guard(lock_);
    delay_ = delay;
}

// The path is appended as it is, so a non-empty one needs its leading slash.
QString StubHttpServer::url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }

int StubHttpServer::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

bool StubHttpServer::wait_for_requests(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    // True once a request is recorded, which can be before its answer is sent.
    return changed_.wait_for(guard, timeout, [&] { return requests_ >= count; });
}

std::string StubHttpServer::last_request() const {
    std::lock_guard guard(lock_);
    return last_request_;
}

int StubHttpServer::requests_between(std::chrono::steady_clock::time_point from,
                                     std::chrono::steady_clock::time_point to) const {
    std::lock_guard guard(lock_);
    int count = 0;
    // Both ends are inclusive: an arrival exactly at either limit counts.
    for (const auto arrival : arrivals_) count += arrival >= from && arrival <= to ? 1 : 0;
    return count;
}

void StubHttpServer::serve() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) continue;
        if (entries[1].revents != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Answered on this same thread, so a delay also holds up the connections queued behind it.
        answer(client);
        ::close(client);
    }
}

void StubHttpServer::answer(int client) {
    const std::string request = read_until(client, "\r\n\r\n", std::chrono::seconds(5));
    // A connection that sent nothing is neither counted nor given a scripted status.
    if (request.empty()) return;
    int status = 0;
    {
        // A unique_lock, because the wait below must release the mutex so that tests can read the
        // counters during the delay.
        std::unique_lock guard(lock_);
        ++requests_;
        // Recorded before the delay, so a request still counts when its caller gives up waiting.
        arrivals_.push_back(std::chrono::steady_clock::now());
        last_request_ = request;
        if (scripted_.empty()) {
            status = default_status_;
        } else {
            status = scripted_.front();
            scripted_.pop_front();
        }
        changed_.notify_all();
        // Holding an answer back simulates a back end too slow for the caller's time-out.
        changed_.wait_for(guard, delay_, [this] { return stopping_; });
    }
    const std::string body = "{}";
    send_all(client, "HTTP/1.1 " + std::to_string(status) + " Stub\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace zorvel::tray::testing
