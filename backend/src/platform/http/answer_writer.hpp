#pragma once
//! An answer on the wire: its head, with what every answer of the service carries, then its body
//! from memory or from a file.

#include "platform/http/file_sender.hpp"
#include "platform/http/http_types.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstdint>

namespace zorvel::http {

/// The status line and header fields of `response`, whose body is `length` bytes.
boost::beast::http::response<boost::beast::http::empty_body> answer_head(const Response& response,
                                                                         std::uint64_t length, bool keep_alive);

/// Writes the answer to `request` (a HEAD request gets the head alone). False when the connection
/// cannot carry another request: the client went away or stalled, or a file body ended early.
boost::asio::awaitable<bool> write_response(boost::beast::tcp_stream& stream, const Request& request,
                                            Response response, bool keep_alive, const FileSending& files);

}  // namespace zorvel::http
