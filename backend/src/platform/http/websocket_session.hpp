#pragma once
//! One WebSocket connection: Beast reads and parses the client's frames; every byte that goes out
//! (our text frames, and the handshake answer, pongs and close frames that Beast writes) passes
//! through one ordered outbound queue, written from the loop with non-blocking gather writes.

#include "platform/http/websocket.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <array>
#include <deque>
#include <memory>

namespace zorvel::http {

class WebSocketSession;

/// The socket as Beast's WebSocket stream sees it: reads go to the socket; writes join the
/// session's outbound queue, so that the frames Beast writes keep their place among ours.
class QueuedSocket {
public:
    using executor_type = boost::asio::ip::tcp::socket::executor_type;
    using WriteHandler = boost::asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;

    QueuedSocket(boost::asio::ip::tcp::socket socket, WebSocketSession& session)
        : socket_(std::move(socket)), session_(&session) {}

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    boost::asio::ip::tcp::socket& next_layer() noexcept { return socket_; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return socket_.async_read_some(buffers, std::forward<Token>(token));
    }

    /// Takes the whole buffer into the queue; completes once it has reached the socket.
    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const ConstBuffers& data) {
                std::string bytes(boost::asio::buffer_size(data), '\0');
                boost::asio::buffer_copy(boost::asio::buffer(bytes), data);
                enqueue(std::move(bytes), WriteHandler(std::move(handler)));
            },
            token, buffers);
    }

private:
    void enqueue(std::string bytes, WriteHandler done);

    boost::asio::ip::tcp::socket socket_;
    WebSocketSession* session_;
};

/// Beast's closing handshake ends with a teardown of the transport: that of the TCP socket.
template <class Handler>
void async_teardown(boost::beast::role_type role, QueuedSocket& socket, Handler&& handler) {
    boost::beast::websocket::async_teardown(role, socket.next_layer(), std::forward<Handler>(handler));
}
void teardown(boost::beast::role_type role, QueuedSocket& socket, boost::system::error_code& ec);

class WebSocketSession final : public WsConnection, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<WsHandler> handler, std::string remote,
                     std::string cookie, std::size_t queue_limit, std::size_t queue_bytes_limit);

    /// Accepts the upgrade, then reads until the connection ends. Runs on the loop.
    boost::asio::awaitable<void> run(boost::beast::http::request<boost::beast::http::empty_body> upgrade,
                                     boost::beast::flat_buffer buffer);

    std::uint64_t id() const override { return id_; }
    /// Frames the text and writes at once what the socket takes; the rest waits in the queue. The
    /// text itself is shared, never copied: a broadcast hands every connection the same buffer.
    bool send(std::shared_ptr<const std::string> text) override;
    using WsConnection::send;
    void close() override;
    bool is_open() const override { return open_; }
    const std::string& remote_address() const override { return remote_; }
    const std::string& cookie() const override { return cookie_; }

private:
    friend class QueuedSocket;

    struct Outgoing {
        std::array<char, 10> header{};
        std::size_t header_size = 0;
        std::shared_ptr<const std::string> payload;  // our text frames
        std::string owned;                           // bytes Beast wrote
        // Beast's write, completed once sent. Behind a pointer: the handler type's own move
        // assignment copies it into a wrapper of itself, endlessly (Boost 1.81).
        std::unique_ptr<QueuedSocket::WriteHandler> done;
        std::size_t written = 0;

        std::size_t size() const { return header_size + (payload ? payload->size() : owned.size()); }
    };

    void push_written_by_beast(std::string bytes, QueuedSocket::WriteHandler done);
    void send_close_frame(std::uint16_t code);
    void flush();
    void wait_writable();
    void complete(Outgoing& item, const boost::system::error_code& ec);
    void close_socket();

    boost::beast::websocket::stream<QueuedSocket> ws_;
    std::shared_ptr<WsHandler> handler_;
    std::string remote_;
    std::string cookie_;
    std::size_t queue_limit_;
    std::uint64_t id_;
    bool open_ = false;
    bool closing_ = false;  // a close frame is queued: nothing may follow it
    bool socket_closed_ = false;
    bool waiting_writable_ = false;
    std::deque<Outgoing> queue_;
    std::size_t queued_frames_ = 0;  // our text frames in the queue
    std::size_t queue_bytes_limit_;
    std::size_t queued_bytes_ = 0;   // and their texts' bytes
};

}  // namespace zorvel::http
