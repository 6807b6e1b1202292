#pragma once
//! One HTTP connection: reads each request head, refuses or answers it, and goes on while the
//! connection may carry another request; a WebSocket upgrade hands the socket to its session.

#include "platform/http/server_state.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace zorvel::http {

/// Runs on the loop until the connection ends; the server's state lives at least as long.
boost::asio::awaitable<void> run_http_session(std::shared_ptr<ServerState> server,
                                              boost::asio::ip::tcp::socket socket);

}  // namespace zorvel::http
