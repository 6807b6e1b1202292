#pragma once
//! The service's own ".local" name and HTTP record on the local network, where no system daemon
//! publishes them (every profile but the appliance).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace zorvel::admin {

class MdnsPublisher {
public:
    struct Options {
        std::string host_label;  // published as "<label>.local"
        int port = 8000;
        std::string profile;  // nothing happens on "linux-headless"
        std::string system;   // "Linux", "Windows", "Darwin": for the log line
        std::chrono::seconds establish_timeout{30};
    };

    explicit MdnsPublisher(Options options) : options_(std::move(options)) {}
    ~MdnsPublisher() { stop(); }
    MdnsPublisher(const MdnsPublisher&) = delete;
    MdnsPublisher& operator=(const MdnsPublisher&) = delete;

    /// Registers on a thread of its own ("zorvel-mdns") and returns at once; best effort, never
    /// throws. Call once.
    void start();
    /// Withdraws the record if it was published; ends a registration still under way.
    void stop();
    bool published() const;
    /// Called by the responder's own thread when the record's state changes.
    void note_group_state(int state);

private:
    void register_service();
    void release(AvahiThreadedPoll* poll, AvahiClient* client);

    Options options_;
    mutable std::mutex mutex_;  // the published responder, the registration's progress
    std::condition_variable changed_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    int group_state_ = -1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zorvel::admin
