#pragma once
//! Many WebSocket clients on loopback, read by one epoll loop: enough of the protocol for
//! benchmarks (text messages, masked client frames, continuation, close), nothing more.

#include "bench_common.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::bench {

class WsFleet {
public:
    /// Called for each complete text message: client index, text, time of arrival.
    using Handler = std::function<void(std::size_t, std::string_view, Clock::time_point)>;

    WsFleet();
    ~WsFleet();
    WsFleet(const WsFleet&) = delete;
    WsFleet& operator=(const WsFleet&) = delete;

    /// Opens one more client on 127.0.0.1:port and path (blocking handshake); returns its index.
    /// `receive_buffer` > 0 shrinks the socket's receive buffer before connecting. Throws on failure.
    std::size_t connect(std::uint16_t port, const std::string& path, int receive_buffer = 0);
    std::size_t size() const { return clients_.size(); }

    /// Sends one text message from a client (masked frame, blocking until written).
    bool send(std::size_t client, std::string_view text);
    /// Waits up to `timeout_ms` for data and hands every complete message to the handler.
    /// Answers the service's application ping ({"event": "ping"}) with a pong by itself.
    void poll(int timeout_ms, const Handler& handler);

    /// Stops or resumes reading one client (its messages stay in the kernel buffers meanwhile).
    void set_reading(std::size_t client, bool reading);
    /// False once the peer closed the connection or sent a close frame.
    bool open(std::size_t client) const { return clients_[client].open; }

private:
    struct Client {
        int fd = -1;
        bool open = true;
        bool reading = true;
        std::string input;    // bytes not yet parsed
        std::string message;  // fragments of the message being received
    };
    void read_client(std::size_t index, const Handler& handler);

    int epoll_ = -1;
    std::vector<Client> clients_;
};

}  // namespace zorvel::bench
