#pragma once
//! One WebSocket connection: a read loop that feeds the handler, and an ordered outbound queue
//! drained by a single writer, so frames from any sender reach the socket whole and in order.

#include "platform/http/websocket.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>

namespace zorvel::http {

class WebSocketSession final : public WsConnection, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(boost::beast::tcp_stream stream, std::shared_ptr<WsHandler> handler, std::string remote,
                     std::size_t queue_limit, std::size_t queue_bytes_limit);

    /// Accepts the upgrade, then reads until the connection ends. Runs on the loop.
    boost::asio::awaitable<void> run(boost::beast::http::request<boost::beast::http::empty_body> upgrade,
                                     boost::beast::flat_buffer buffer);

    std::uint64_t id() const override { return id_; }
    bool send(std::shared_ptr<const std::string> text) override;
    using WsConnection::send;
    void close() override;
    bool is_open() const override { return open_; }
    const std::string& remote_address() const override { return remote_; }

private:
    boost::asio::awaitable<void> write_loop();

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    std::shared_ptr<WsHandler> handler_;
    std::string remote_;
    std::size_t queue_limit_;
    std::size_t queue_bytes_limit_;
    std::size_t queued_bytes_ = 0;
    std::uint64_t id_;
    bool open_ = false;
    std::deque<std::shared_ptr<const std::string>> queue_;
    boost::asio::steady_timer wake_;
};

}  // namespace zorvel::http
