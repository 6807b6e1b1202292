/*
 * Drives a server on the loopback address over plain HTTP and WebSocket, one connection per client
 * object. Both constructors connect at once, and the WebSocket one also completes its handshake.
 * HTTP requests follow one another on the same stream and are parsed through a shared buffer,
 * while raw exchanges read straight from the stream and bypass that buffer. A WebSocket receive
 * that times out or fails ends the use of that client: later receives return nothing.
 */
#include "support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>

namespace zorvel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

struct HttpClient::Impl {
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
};

HttpClient::HttpClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    impl_->stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

HttpClient::~HttpClient() {
    beast::error_code ec;
    impl_->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
}

HttpResult HttpClient::request(const std::string& method, const std::string& target,
                               const std::map<std::string, std::string>& headers, const std::string& body) {
    bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(method), target, 11};
    req.set(bhttp::field::host, "127.0.0.1");
    for (const auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    // An empty POST or PUT still announces a Content-Length of 0, while a GET without a body goes
    // out without one.
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") req.prepare_payload();
    impl_->stream.expires_after(std::chrono::seconds(30));
    bhttp::write(impl_->stream, req);
    std::optional<bhttp::response_parser<bhttp::string_body>> reading;
    do {  // interim "100 Continue" answers come before the real one
        // A parser reads one message only, so each round needs a fresh one.
        reading.emplace();
        reading->body_limit(boost::none);
        // An answer to HEAD may announce a length but carries no body; without this the read would
        // wait for bytes that never come.
        if (method == "HEAD") reading->skip(true);
        bhttp::read(impl_->stream, impl_->buffer, *reading);
    } while (reading->get().result() == bhttp::status::continue_);
    auto& parser = *reading;
    HttpResult result;
    const auto& res = parser.get();
    result.status = res.result_int();
    for (const auto& f : res) {
        // Names are stored in lower case, so lookups must use that form; when a header comes
        // twice, the last value wins.
        std::string name(f.name_string());
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        result.headers[name] = std::string(f.value());
    }
    result.body = res.body();
    return result;
}

std::string HttpClient::raw(const std::string& bytes, bool close_after_send) {
    auto& socket = impl_->stream.socket();
    asio::write(socket, asio::buffer(bytes));
    if (close_after_send) {
        // Ends only the sending side: the server sees the end of the input and can still answer.
        socket.shutdown(tcp::socket::shutdown_send);
    }
    std::string answer;
    beast::error_code ec;
    impl_->stream.expires_after(std::chrono::seconds(10));
    for (;;) {
        char chunk[4096];
        auto n = impl_->stream.read_some(asio::buffer(chunk), ec);
        answer.append(chunk, n);
        if (ec || (!close_after_send && answer.find("\r\n\r\n") != std::string::npos &&
                   answer.find("Content-Length: ") != std::string::npos)) {
            // Read the announced body, then stop.
            const auto head_end = answer.find("\r\n\r\n");
            const auto cl = answer.find("Content-Length: ");
            if (!ec && head_end != std::string::npos && cl != std::string::npos) {
                // 16 is the length of "Content-Length: ", and stoul stops at the end of the
                // digits. With the blank line found at 80 and a length of 5, reading goes on until
                // 80 + 4 + 5 = 89 bytes are there.
                const auto length = std::stoul(answer.substr(cl + 16));
                if (answer.size() < head_end + 4 + length) continue;
            }
            break;
        }
    }
    return answer;
}

// True only if a byte could be read; that byte is consumed and lost to later reads.
bool HttpClient::connection_open() {
    auto& socket = impl_->stream.socket();
    beast::error_code ec;
    impl_->stream.expires_after(std::chrono::seconds(5));
    char c;
    socket.non_blocking(false);
    const auto n = impl_->stream.read_some(asio::buffer(&c, 1), ec);
    return !ec && n > 0;
}

struct WsClient::Impl {
    asio::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
    bool closed = false;
};

WsClient::WsClient(std::uint16_t port, const std::string& path, const std::map<std::string, std::string>& headers)
    : impl_(std::make_unique<Impl>()) {
    beast::get_lowest_layer(impl_->ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    impl_->ws.set_option(beast::websocket::stream_base::decorator([headers](beast::websocket::request_type& req) {
        for (const auto& [name, value] : headers) req.set(name, value);
    }));
    impl_->ws.handshake("127.0.0.1", path);
    impl_->ws.text(true);
}

WsClient::~WsClient() { close(); }

void WsClient::send(const std::string& text) { impl_->ws.write(asio::buffer(text)); }

std::optional<std::string> WsClient::receive(std::chrono::milliseconds timeout) {
    if (impl_->closed) return std::nullopt;
    // Marks the read as still pending until the handler replaces it with the real outcome.
    beast::error_code result = asio::error::would_block;
    impl_->ws.async_read(impl_->buffer, [&](beast::error_code ec, std::size_t) { result = ec; });
    // A context that has run out of work stays stopped, and run_for would then return at once.
    impl_->io.restart();
    impl_->io.run_for(timeout);
    if (result == asio::error::would_block) {
        // Nothing arrived: abandon the read by closing (the connection is no longer usable).
        beast::get_lowest_layer(impl_->ws).cancel();
        // The handler writes to result, a local of this call, so the cancelled read has to finish
        // before the function returns.
        impl_->io.restart();
        impl_->io.run();
        impl_->closed = true;
        return std::nullopt;
    }
    if (result) {
        impl_->closed = true;
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(impl_->buffer.data());
    // Without this the next message would be appended to this one.
    impl_->buffer.consume(impl_->buffer.size());
    return text;
}

std::optional<nlohmann::ordered_json> WsClient::receive_json(std::chrono::milliseconds timeout) {
    auto text = receive(timeout);
    if (!text) return std::nullopt;
    return nlohmann::ordered_json::parse(*text);
}

// Ends the TCP connection directly, with no WebSocket closing handshake. The flag makes a second
// call, such as the destructor's, do nothing.
void WsClient::close() {
    if (impl_->closed) return;
    impl_->closed = true;
    beast::error_code ec;
    beast::get_lowest_layer(impl_->ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(impl_->ws).socket().close(ec);
}

}  // namespace zorvel::test
