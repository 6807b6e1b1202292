#pragma once
//! The edge where access control acts: every request once it matched a route, and every command
//! of the playback WebSocket, is checked against the caller's role before anything else runs.
//! While access control is off, everything passes, as it always did.

#include "access/access_context.hpp"
#include "platform/http/router.hpp"
#include "platform/http/websocket.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::access {

class AccessGate {
public:
    /// `workers` writes the last uses down, so that the loop never waits on the access file.
    AccessGate(std::shared_ptr<const AccessContext> context, boost::asio::any_io_executor workers);

    /// The refusal of a request (401 or 403 with its detail), or nothing.
    std::optional<http::Response> check_route(const http::Request& request, const http::Route& route) const;
    /// The reason a command is refused ("not_authenticated", "not_allowed"), or nothing.
    std::optional<std::string> check_command(const http::WsConnection& connection, std::string_view command) const;

private:
    Resolved resolve(const std::string& cookie_header, const std::string& address) const;

    std::shared_ptr<const AccessContext> context_;
    boost::asio::any_io_executor workers_;
};

}  // namespace zorvel::access
