#include "platform/http/websocket_session.hpp"

#include "platform/logging/logging.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace zorvel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
std::atomic<std::uint64_t> next_id{1};

// Frames and pieces of frames handed to the kernel in one call.
constexpr int kMaxIovecs = 64;

auto log() {
    static auto logger = logging::get("zorvel.websocket");
    return logger;
}

// The header of an unmasked final text frame (server frames are never masked).
std::size_t text_frame_header(std::size_t length, std::array<char, 10>& header) {
    header[0] = static_cast<char>(0x81);
    if (length < 126) {
        header[1] = static_cast<char>(length);
        return 2;
    }
    if (length <= 0xFFFF) {
        header[1] = 126;
        header[2] = static_cast<char>(length >> 8);
        header[3] = static_cast<char>(length);
        return 4;
    }
    header[1] = 127;
    for (int i = 0; i < 8; ++i) header[2 + i] = static_cast<char>(static_cast<std::uint64_t>(length) >> (56 - 8 * i));
    return 10;
}

bool is_close_frame(const std::string& bytes) { return !bytes.empty() && (bytes[0] & 0x0F) == 0x8; }

}  // namespace

void QueuedSocket::enqueue(std::string bytes, WriteHandler done) {
    session_->push_written_by_beast(std::move(bytes), std::move(done));
}

void teardown(beast::role_type role, QueuedSocket& socket, boost::system::error_code& ec) {
    websocket::teardown(role, socket.next_layer(), ec);
}

WebSocketSession::WebSocketSession(asio::ip::tcp::socket socket, std::shared_ptr<WsHandler> handler,
                                   std::string remote, std::string cookie, std::size_t queue_limit,
                                   std::size_t queue_bytes_limit)
    : ws_(std::move(socket), *this), handler_(std::move(handler)), remote_(std::move(remote)),
      cookie_(std::move(cookie)), queue_limit_(queue_limit), id_(next_id++), queue_bytes_limit_(queue_bytes_limit) {}

asio::awaitable<void> WebSocketSession::run(beast::http::request<beast::http::empty_body> upgrade,
                                            beast::flat_buffer buffer) {
    auto self = shared_from_this();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(1024 * 1024);
    // Frames already received with the upgrade request stay in the buffer for the first read.
    auto [ec] = co_await ws_.async_accept(upgrade, use_tuple);
    if (ec) {
        close();
        co_return;
    }
    open_ = true;
    handler_->on_open(self);
    while (open_) {
        auto [rec, n] = co_await ws_.async_read(buffer, use_tuple);
        if (rec) break;
        // Commands are text; a binary frame is no message of this protocol and is never run.
        if (!ws_.got_text()) {
            buffer.consume(buffer.size());
            send_close_frame(websocket::close_code::unknown_data);
            break;
        }
        std::string text = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        try {
            handler_->on_message(self, std::move(text));
        } catch (const std::exception& e) {
            log()->error("Erreur non gérée sur une connexion WebSocket : {}", e.what());
            break;
        }
    }
    close();
    handler_->on_close(self);
}

bool WebSocketSession::send(std::shared_ptr<const std::string> text) {
    if (!open_ || closing_) return false;
    if (queued_frames_ >= queue_limit_ || queued_bytes_ + text->size() > queue_bytes_limit_) {
        log()->warn("Client WebSocket {} trop lent ({} messages, {} octets en attente) — fermeture", remote_,
                    queued_frames_, queued_bytes_);
        close();
        return false;
    }
    Outgoing item;
    item.header_size = text_frame_header(text->size(), item.header);
    queued_bytes_ += text->size();
    item.payload = std::move(text);
    queue_.push_back(std::move(item));
    ++queued_frames_;
    flush();
    return open_;
}

// Queued like Beast's own frames, so that it follows what was sent before it; the connection is
// closed right after, without waiting for the peer's answer.
void WebSocketSession::send_close_frame(std::uint16_t code) {
    std::string frame{static_cast<char>(0x88), 2, static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    push_written_by_beast(std::move(frame), {});
}

void WebSocketSession::push_written_by_beast(std::string bytes, QueuedSocket::WriteHandler done) {
    Outgoing item;
    // Before the upgrade is accepted Beast writes the HTTP answer, which is no frame.
    if (open_ && is_close_frame(bytes)) closing_ = true;
    item.owned = std::move(bytes);
    // Our own close frame comes with no handler to complete.
    if (done) item.done = std::make_unique<QueuedSocket::WriteHandler>(std::move(done));
    queue_.push_back(std::move(item));
    if (socket_closed_) {
        complete(queue_.back(), asio::error::operation_aborted);
        queue_.pop_back();
        return;
    }
    flush();
}

// Writes from the front of the queue until it is empty or the socket's buffer is full; then
// the socket's readiness resumes it. Runs on the loop, never blocks: a slow client only grows
// its own queue, whose bound closes it.
void WebSocketSession::flush() {
    if (waiting_writable_ || socket_closed_) return;
    const int fd = ws_.next_layer().next_layer().native_handle();
    while (!queue_.empty()) {
        iovec iov[kMaxIovecs];
        int count = 0;
        for (const auto& item : queue_) {
            if (count + 2 > kMaxIovecs) break;
            std::size_t skip = item.written;
            if (skip < item.header_size) {
                iov[count++] = {const_cast<char*>(item.header.data()) + skip, item.header_size - skip};
                skip = 0;
            } else {
                skip -= item.header_size;
            }
            const std::string& body = item.payload ? *item.payload : item.owned;
            if (skip < body.size()) iov[count++] = {const_cast<char*>(body.data()) + skip, body.size() - skip};
        }
        msghdr message{};
        message.msg_iov = iov;
        message.msg_iovlen = static_cast<std::size_t>(count);
        const ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wait_writable();
                return;
            }
            close();  // the peer is gone: like a failed send
            return;
        }
        auto left = static_cast<std::size_t>(sent);
        while (!queue_.empty() && left > 0) {
            Outgoing& front = queue_.front();
            const std::size_t rest = front.size() - front.written;
            if (left < rest) {
                front.written += left;
                break;
            }
            left -= rest;
            if (front.payload) {
                --queued_frames_;
                queued_bytes_ -= front.payload->size();
            }
            complete(front, {});
            queue_.pop_front();
        }
    }
}

void WebSocketSession::wait_writable() {
    waiting_writable_ = true;
    ws_.next_layer().next_layer().async_wait(
        asio::ip::tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& ec) {
            self->waiting_writable_ = false;
            if (ec) return;  // the socket was closed
            self->flush();
        });
}

void WebSocketSession::complete(Outgoing& item, const boost::system::error_code& ec) {
    if (!item.done) return;
    // Never from within the call that queued it: Beast expects its completion posted. Beast's
    // operations run on the loop, the executor they are bound to.
    const std::size_t written = ec ? 0 : item.owned.size();
    asio::post(ws_.get_executor(),
               [done = std::move(item.done), ec, written]() mutable { std::move(*done)(ec, written); });
}

void WebSocketSession::close() {
    open_ = false;
    for (auto& item : queue_) complete(item, asio::error::operation_aborted);
    queue_.clear();
    queued_frames_ = 0;
    queued_bytes_ = 0;
    if (!socket_closed_) close_socket();
}

void WebSocketSession::close_socket() {
    socket_closed_ = true;
    boost::system::error_code ec;
    auto& socket = ws_.next_layer().next_layer();
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

}  // namespace zorvel::http
