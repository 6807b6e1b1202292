#pragma once
//! A multipart body streamed into the temporary directory as it arrives: memory use does not grow
//! with the upload's size.

#include "platform/http/http_types.hpp"
#include "platform/http/multipart.hpp"
#include "platform/http/router.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <chrono>
#include <filesystem>
#include <optional>

namespace zorvel::http {

/// Streams the body announced by `head` through a MultipartSpooler into `temp_dir`. Status 0: the
/// parts are in `request`; another status: the answer that refuses the body;
/// nullopt: the connection is gone. Spooled parts of a refused body are removed.
boost::asio::awaitable<std::optional<Response>> read_multipart(
    boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
    boost::beast::http::request_parser<boost::beast::http::empty_body>& head, Request& request,
    const std::optional<FileLimit>& file_limit, const std::filesystem::path& temp_dir,
    std::chrono::steady_clock::duration stall_limit);

/// An upload the spool could not hold: 507 when the volume is full (the client may try again once
/// space is freed), 500 for any other write failure.
Response spool_failure_response(const SpoolWriteError& error);

}  // namespace zorvel::http
