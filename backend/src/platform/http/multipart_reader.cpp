/*
 * Reads a multipart body off the connection in pieces of up to 64 KiB and feeds them to a
 * MultipartSpooler. The boundary is checked before the body is read, and the request parser that
 * read the headers is then turned into one that fills a buffer given to it. A spooling failure
 * does not end the loop: the remaining body is read and dropped, then the refusal is returned. The
 * request gets its fields and files only from a body that spooled without error.
 */
#include "platform/http/multipart_reader.hpp"

#include "platform/http/http_messages.hpp"
#include "platform/http/read_deadline.hpp"
#include "platform/http/server_log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/read.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <vector>

namespace zorvel::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

Response spool_failure_response(const SpoolWriteError& e) {
    // A spent disk quota (EDQUOT) counts as a full disk.
    if (e.error_number() == ENOSPC || e.error_number() == EDQUOT) return Response::error(507, messages::NO_SPACE_FOR_UPLOAD);
    return Response::error(500, messages::upload_not_written(e.what()));
}

asio::awaitable<std::optional<Response>> read_multipart(boost::beast::tcp_stream& stream,
                                                        boost::beast::flat_buffer& buffer,
                                                        bhttp::request_parser<bhttp::empty_body>& head, Request& req,
                                                        const std::optional<FileLimit>& file_limit,
                                                        const std::filesystem::path& temp_dir,
                                                        std::chrono::steady_clock::duration stall_limit) {
    auto boundary = multipart_boundary(req.header("content-type").value_or(""));
    if (!boundary) co_return Response::error(400, messages::multipart_without_boundary());
    bhttp::request_parser<bhttp::buffer_body> parser(std::move(head));
    // Beast's own body limit is lifted; the spooler bounds each file part instead, when the route
    // gives a limit.
    parser.body_limit(boost::none);
    MultipartSpooler spooler(*boundary, temp_dir,
                             file_limit ? std::optional<std::uint64_t>(file_limit->bytes) : std::nullopt);
    std::optional<Response> refusal;
    std::vector<char> chunk(64 * 1024);
    std::optional<std::string> failure;
    while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        stream.expires_never();
        // A new deadline for each read: stall_limit bounds how long one read may take, not the
        // whole upload.
        ReadDeadline deadline(stream.socket(), stall_limit);
        auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
        // need_buffer only says that the chunk is full; the loop offers it again once its bytes
        // are spooled.
        if (ec == bhttp::error::need_buffer) ec = {};
        // Spooled parts are removed with the spooler.
        if (ec && deadline.expired()) co_return Response::error(408, messages::REQUEST_TIMEOUT);
        if (ec) co_return std::nullopt;
        // After the read, size is the room left in the chunk: 65536 with 60000 left means 5536
        // bytes received.
        const auto got = chunk.size() - parser.get().body().size;
        if (failure || got == 0) continue;
        try {
            // Writing to disk here is bounded by one chunk; the client cannot outrun it.
            spooler.feed(std::string_view(chunk.data(), got));
        } catch (const FileTooLarge& e) {
            // The route's own answer; what was spooled goes with the spooler, nothing more is written.
            failure = e.what();
            // FileTooLarge is thrown only when a limit was given, so file_limit holds a value
            // here. This type and SpoolWriteError must be caught before std::exception, which
            // would otherwise take them for malformed bodies.
            refusal = Response::error(400, file_limit->detail);
        } catch (const SpoolWriteError& e) {
            // Not the client's fault: told apart from a malformed body so that nobody sends it again
            // unchanged and hopes.
            failure = e.what();
            refusal = spool_failure_response(e);
        } catch (const std::exception& e) {
            failure = e.what();  // keep reading so the answer reaches the client
        }
    }
    if (!failure) {
        try {
            spooler.finish(req);
        } catch (const SpoolWriteError& e) {
            failure = e.what();
            refusal = spool_failure_response(e);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure) {
        warn_limited("multipart " + req.remote_address,
                     fmt::format("Envoi multipart refusé ({} {}) : {}", req.method, req.path, *failure));
        if (refusal) co_return std::move(*refusal);
        co_return Response::error(400, messages::invalid_multipart(*failure));
    }
    Response ok;
    ok.status = 0;
    co_return ok;
}

}  // namespace zorvel::http
