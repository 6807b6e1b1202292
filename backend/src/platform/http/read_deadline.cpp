/*
 * Arms a timer that cancels the socket's pending operations; its flags live in a shared block, so
 * a late handler never touches a destroyed ReadDeadline.
 */
#include "platform/http/read_deadline.hpp"

namespace zorvel::http {

ReadDeadline::ReadDeadline(boost::asio::ip::tcp::socket& socket, std::chrono::steady_clock::duration after)
    : timer_(socket.get_executor()) {
    timer_.expires_after(after);
    timer_.async_wait([state = state_, &socket](const boost::system::error_code& ec) {
        if (ec || !state->live) return;  // the socket may be gone once live is false
        state->fired = true;
        boost::system::error_code ignored;
        socket.cancel(ignored);
    });
}

ReadDeadline::~ReadDeadline() {
    // Cleared before the cancel, which cannot stop a handler already queued with success.
    state_->live = false;
    timer_.cancel();
}

}  // namespace zorvel::http
