/*
 * Reads a request body into memory while keeping it within two bounds, the size of one body and
 * the budget shared by all. The declared length is checked before any read; the loop then reads
 * piece by piece, updating the share after each one.
 */
#include "platform/http/body_reader.hpp"

#include "platform/http/http_messages.hpp"
#include "platform/http/read_deadline.hpp"
#include "platform/http/server_log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

namespace zorvel::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

Response busy() {
    warn_limited("busy", "Trop de corps de requête en cours de lecture : requête refusée");
    auto r = Response::error(503, messages::SERVER_BUSY);
    r.set_header("Retry-After", "1");
    return r;
}

}  // namespace

asio::awaitable<std::optional<Response>> read_body(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
                                                   bhttp::request_parser<bhttp::empty_body>& head, Request& req,
                                                   BodyBudget::Share& share, const BodyLimits& limits) {
    // A chunked body declares no length and counts as 0 here; the parser's body_limit stops it
    // during the loop.
    if (head.content_length().value_or(0) > limits.max_bytes) co_return Response::error(413, messages::BODY_TOO_LARGE);
    // A declared length counts at once (the parser reserves it), a chunked body as it grows.
    if (!share.grow_to(head.content_length().value_or(0))) co_return busy();
    // Takes over the header already parsed, so `head` must not be used after this.
    bhttp::request_parser<bhttp::string_body> body_parser(std::move(head));
    body_parser.body_limit(limits.max_bytes);
    // The stream's own timer is turned off because each read below has its own deadline.
    stream.expires_never();
    while (!body_parser.is_done()) {
        // Made anew on each pass, so the limit applies to a single wait and a long body that keeps
        // arriving is not cut off.
        ReadDeadline deadline(stream.socket(), limits.stall_limit);
        auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, body_parser, use_tuple);
        if (ec == bhttp::error::body_limit) co_return Response::error(413, messages::BODY_TOO_LARGE);
        if (ec && deadline.expired()) co_return Response::error(408, messages::REQUEST_TIMEOUT);
        if (ec) co_return std::nullopt;
        if (!share.grow_to(body_parser.get().body().size())) co_return busy();
    }
    req.body = body_parser.release().body();
    Response read;
    read.status = 0;
    co_return read;
}

}  // namespace zorvel::http
