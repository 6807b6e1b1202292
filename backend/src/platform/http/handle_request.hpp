#pragma once
//! The answer to a request whose head the session accepted: the route it matches, its body read
//! and checked, its handler run where the route says.

#include "platform/http/request_head.hpp"
#include "platform/http/router.hpp"
#include "platform/http/server_state.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <optional>

namespace zorvel::http {

/// nullopt: the connection is gone. `body_consumed` tells whether the body was read to its end,
/// so that the connection may carry another request.
boost::asio::awaitable<std::optional<Response>> handle_request(ServerState& server, boost::beast::tcp_stream& stream,
                                                               boost::beast::flat_buffer& buffer, HeadParser& head,
                                                               Request& request, const RouteMatch& match,
                                                               bool has_body, bool& body_consumed);

}  // namespace zorvel::http
