#pragma once
//! A deadline on the reads of one connection that leaves the socket open when it passes.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>

namespace zorvel::http {

/// Cancels a read that outlives its deadline but leaves the socket open (a stream's own time-out
/// closes it), so that the client can still be told why (408).
class ReadDeadline {
public:
    ReadDeadline(boost::asio::ip::tcp::socket& socket, std::chrono::steady_clock::duration after);
    ~ReadDeadline();
    ReadDeadline(const ReadDeadline&) = delete;
    ReadDeadline& operator=(const ReadDeadline&) = delete;
    bool expired() const { return state_->fired; }

private:
    struct State {
        bool live = true;
        bool fired = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    boost::asio::steady_timer timer_;
};

}  // namespace zorvel::http
