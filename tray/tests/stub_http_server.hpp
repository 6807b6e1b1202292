//! A loopback HTTP server for the tests that answers each request with a scripted status.
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorvel::tray::testing {

class StubHttpServer {
public:
    StubHttpServer();
    ~StubHttpServer();

    /// The statuses of the next answers, in order; later requests get the default status.
    void script(const std::vector<int>& statuses);
    void set_default_status(int status);
    /// How long each answer is held back.
    void set_delay(std::chrono::milliseconds delay);

    QString url(const QString& path = QString()) const;
    int requests() const;
    bool wait_for_requests(int count, std::chrono::milliseconds timeout) const;
    std::string last_request() const;
    /// How many requests arrived between `from` and `to`.
    int requests_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) const;

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<int> scripted_;
    int default_status_ = 200;
    std::chrono::milliseconds delay_{0};
    int requests_ = 0;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::string last_request_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zorvel::tray::testing
