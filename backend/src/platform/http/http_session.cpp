#include "platform/http/http_session.hpp"

#include "platform/http/answer_writer.hpp"
#include "platform/http/cors.hpp"
#include "platform/http/handle_request.hpp"
#include "platform/http/http_messages.hpp"
#include "platform/http/read_deadline.hpp"
#include "platform/http/request_head.hpp"
#include "platform/http/server_log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <vector>

namespace zorvel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// What is read and thrown away after refusing a request whose rest is still arriving: closing with
// unread data resets the connection, and the client would lose the answer.
constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(5);

bool expected_disconnect(const boost::system::error_code& ec) {
    return ec == bhttp::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::operation_aborted || ec == beast::error::timeout || ec == asio::error::broken_pipe ||
           ec == bhttp::error::partial_message || ec == asio::error::bad_descriptor;
}

// Reads and drops what the client is still sending after its answer, for a while, so that
// the close does not reset the connection before the client has read the answer.
asio::awaitable<void> discard_input(tcp::socket& socket) {
    ReadDeadline deadline(socket, kLingerTime);
    std::vector<char> sink(16 * 1024);
    std::size_t total = 0;
    while (total < kLingerBytes) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), use_tuple);
        if (ec) break;
        total += n;
    }
}

}  // namespace

asio::awaitable<void> run_http_session(std::shared_ptr<ServerState> server, tcp::socket socket) {
    auto& options = server->options;
    boost::system::error_code ignored;
    const auto endpoint = socket.remote_endpoint(ignored);
    const std::string remote = ignored ? std::string() : endpoint.address().to_string();
    beast::tcp_stream stream(std::move(socket));
    // Known to stop(), which closes every open connection.
    auto* raw = &stream.socket();
    const ConnectionTable::Entry known(server->connections, *raw);
    const auto file_sending = server->file_sending();

    beast::flat_buffer buffer;
    bool linger = false;  // the answer went out before the whole request was read
    for (;;) {
        HeadParser head;
        head.header_limit(kMaxHeadBytes);
        head.body_limit(boost::none);
        stream.expires_never();
        boost::system::error_code ec;
        bool timed_out = false;
        {
            const ConnectionTable::IdleMark idle(server->connections, *raw);
            ReadDeadline deadline(*raw, options.idle_timeout);
            std::tie(ec, std::ignore) = co_await bhttp::async_read_header(stream, buffer, head, use_tuple);
            timed_out = deadline.expired();
        }
        if (ec) {
            std::optional<Response> answer;
            if (ec == bhttp::error::header_limit) answer = oversized_head_answer(head);
            // A request begun and never finished; a connection idle between requests just ends.
            if (timed_out && buffer.size() > 0) answer = Response::error(408, messages::REQUEST_TIMEOUT);
            if (answer) {
                // A named request, not a temporary: g++ 12 destroys a temporary argument of a
                // co_await expression twice.
                const Request no_request;
                co_await write_response(stream, no_request, std::move(*answer), false, file_sending);
                linger = ec == bhttp::error::header_limit;
            } else if (!expected_disconnect(ec) && !timed_out) {
                warn_limited("read " + remote, "Lecture de requête interrompue : " + ec.message());
            }
            break;
        }
        Request req = request_from_head(head, remote);
        const auto& header = head.get();
        const bool upgrade = beast::websocket::is_upgrade(header);
        std::optional<Response> refusal = head_bounds_refusal(head);
        if (!refusal) refusal = server->policy.refusal(req, upgrade);
        if (refusal) {
            co_await write_response(stream, req, std::move(*refusal), false, file_sending);
            linger = true;
            break;
        }

        if (upgrade) {
            if (auto handler = server->router->websocket(req.path)) {
                stream.expires_never();
                bhttp::request<bhttp::empty_body> upgrade_request = head.release();
                auto session = std::make_shared<WebSocketSession>(stream.release_socket(), handler, remote,
                                                                  req.header("cookie").value_or(""),
                                                                  options.ws_queue_limit, options.ws_queue_bytes);
                server->ws_sessions.insert(session);
                co_await session->run(std::move(upgrade_request), std::move(buffer));
                server->ws_sessions.erase(session);
                co_return;
            }
        }

        bool keep_alive = header.keep_alive();
        const bool has_body = head.content_length().value_or(0) > 0 || head.chunked();
        // Only pages of allowed origins learn what the service answered.
        const bool cross_origin_allowed = req.header("origin") && server->policy.origin_allowed(*req.header("origin"));
        Response res;
        if (is_preflight(req)) {
            res = preflight_response(req);
            if (has_body) keep_alive = false;
        } else {
            auto match = server->router->match(req.method, req.path);
            bool body_consumed = !has_body;
            auto outcome = co_await handle_request(*server, stream, buffer, head, req, match, has_body, body_consumed);
            if (!outcome) break;  // the client went away while sending its body
            res = std::move(*outcome);
            // An answer given before the body was read leaves it on the wire: the connection
            // cannot carry another request.
            if (!body_consumed) {
                keep_alive = false;
                linger = true;
            }
            if (cross_origin_allowed) add_cors_headers(req, res);
        }
        const bool ok = co_await write_response(stream, req, std::move(res), keep_alive, file_sending);
        if (!ok || !keep_alive) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (linger) co_await discard_input(*raw);
    stream.close();
}

}  // namespace zorvel::http
