#include "platform/http/websocket_session.hpp"

#include "platform/logging/logging.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>

namespace zorvel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
std::atomic<std::uint64_t> next_id{1};

auto log() {
    static auto logger = logging::get("zorvel.websocket");
    return logger;
}

}  // namespace

WebSocketSession::WebSocketSession(beast::tcp_stream stream, std::shared_ptr<WsHandler> handler, std::string remote,
                                   std::size_t queue_limit)
    : ws_(std::move(stream)), handler_(std::move(handler)), remote_(std::move(remote)), queue_limit_(queue_limit),
      id_(next_id++), wake_(ws_.get_executor()) {
    wake_.expires_at(asio::steady_timer::time_point::max());
}

asio::awaitable<void> WebSocketSession::run(beast::http::request<beast::http::empty_body> upgrade,
                                            beast::flat_buffer buffer) {
    auto self = shared_from_this();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(1024 * 1024);
    // Frames already received with the upgrade request stay in the buffer for the first read.
    auto [ec] = co_await ws_.async_accept(upgrade, use_tuple);
    if (ec) co_return;
    ws_.text(true);
    open_ = true;
    asio::co_spawn(ws_.get_executor(), write_loop(), asio::detached);
    handler_->on_open(self);
    while (open_) {
        auto [rec, n] = co_await ws_.async_read(buffer, use_tuple);
        if (rec) break;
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
    if (!open_) return false;
    if (queue_.size() >= queue_limit_) {
        log()->warn("Client WebSocket {} trop lent ({} messages en attente) — fermeture", remote_, queue_.size());
        close();
        return false;
    }
    queue_.push_back(std::move(text));
    wake_.cancel();
    return true;
}

void WebSocketSession::close() {
    if (!open_) {
        // Not yet accepted or already closed: make sure the socket does not linger.
        boost::system::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
        return;
    }
    open_ = false;
    queue_.clear();
    wake_.cancel();
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
}

asio::awaitable<void> WebSocketSession::write_loop() {
    auto self = shared_from_this();
    while (open_) {
        if (queue_.empty()) {
            co_await wake_.async_wait(use_tuple);
            continue;
        }
        auto message = queue_.front();
        auto [ec, n] = co_await ws_.async_write(asio::buffer(*message), use_tuple);
        if (ec) {
            close();
            co_return;
        }
        if (!queue_.empty()) queue_.pop_front();
    }
}

}  // namespace zorvel::http
