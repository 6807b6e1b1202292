#pragma once
//! A request body read whole into memory (JSON and plain bodies), whether its length is declared
//! or it comes in chunks, within the route-independent size limit and the shared memory bound.

#include "platform/http/body_budget.hpp"
#include "platform/http/http_types.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorvel::http {

struct BodyLimits {
    std::uint64_t max_bytes;                          // one body (413 beyond)
    std::chrono::steady_clock::duration stall_limit;  // between two reads (408 beyond)
};

/// Reads the body announced by `head` into `request.body`, counting it in `share`. Status 0: the
/// body is read; another status: the answer that refuses it, the rest of the body unread;
/// nullopt: the connection is gone.
boost::asio::awaitable<std::optional<Response>> read_body(
    boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
    boost::beast::http::request_parser<boost::beast::http::empty_body>& head, Request& request,
    BodyBudget::Share& share, const BodyLimits& limits);

}  // namespace zorvel::http
