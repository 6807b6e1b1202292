//! The test's end of the stub back ends: each started stub connects here, says who it is, and obeys.
#pragma once

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvel::tray::testing {

class StubChildren {
public:
    StubChildren();
    /// Closes every connection: stubs still running then exit by themselves.
    ~StubChildren();

    std::uint16_t port() const { return port_; }
    /// The command that starts one stub reporting here.
    QStringList command() const;

    int started() const;
    bool wait_for_started(int count, std::chrono::milliseconds timeout) const;
    long long pid(int index) const;
    long long parent_pid(int index) const;
    std::chrono::steady_clock::time_point started_at(int index) const;

    /// Asks stub `index` to exit with `status`.
    void tell_exit(int index, int status);
    /// Waits until stub `index` has ended (its connection closed).
    bool wait_for_gone(int index, std::chrono::milliseconds timeout);

private:
    struct Child {
        int fd;
        long long pid;
        long long parent_pid;
        std::chrono::steady_clock::time_point started_at;
    };
    void accept_loop();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Child> children_;
    std::thread thread_;
};

}  // namespace zorvel::tray::testing
