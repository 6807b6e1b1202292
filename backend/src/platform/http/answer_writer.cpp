/*
 * Turns a Response into bytes on the connection. write_response works out the body's length, has
 * answer_head build the head from it, then sends the head followed by the body from memory or,
 * through send_file, from disk. A file is opened before its head is sent, so a failure to open can
 * still become a 404.
 */
#include "platform/http/answer_writer.hpp"

#include "platform/http/cors.hpp"
#include "platform/http/http_messages.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace zorvel::http {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;

namespace {

// Errors come back as the first element of a tuple instead of being thrown, so each write can end
// in a plain false.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// A file descriptor closed on every path out of a stream.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

}  // namespace

bhttp::response<bhttp::empty_body> answer_head(const Response& response, std::uint64_t length, bool keep_alive) {
    bhttp::response<bhttp::empty_body> out{static_cast<bhttp::status>(response.status), 11};
    out.set(bhttp::field::server, "Zorvel");
    // A browser that guessed a type from the bytes could run an uploaded file as a page or a
    // script of the service: every answer is taken for the type it names.
    out.set("X-Content-Type-Options", "nosniff");
    // set replaces a field of the same name, so the response may override the two above, while the
    // length and keep-alive set afterwards win over its own.
    for (const auto& [k, v] : response.headers) out.set(k, v);
    out.content_length(length);
    out.keep_alive(keep_alive);
    return out;
}

asio::awaitable<bool> write_response(boost::beast::tcp_stream& stream, const Request& req, Response res,
                                     bool keep_alive, const FileSending& files) {
    const bool head_only = req.method == "HEAD";
    // Computed for HEAD as well, whose head states the length of the body it leaves out.
    const std::uint64_t length = res.file ? res.file->length : res.body.size();
    auto out = answer_head(res, length, keep_alive);
    // One limit covers the head and an in-memory body together; it is not renewed between the two
    // writes.
    stream.expires_after(files.stall_limit);

    if (!res.file) {
        bhttp::response_serializer<bhttp::empty_body> sr(out);
        auto [ec, n] = co_await bhttp::async_write_header(stream, sr, use_tuple);
        if (ec) co_return false;
        if (!head_only && !res.body.empty()) {
            auto [ec2, n2] = co_await asio::async_write(stream, asio::buffer(res.body), use_tuple);
            if (ec2) co_return false;
        }
        co_return true;
    }

    Fd fd(::open(res.file->path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.fd < 0) {
        auto missing = Response::error(404, messages::FILE_MISSING_ON_DISK);
        // The 404 is a new Response without the headers of the one it replaces, so the
        // cross-origin ones are added again for a browser to be able to read it.
        add_cors_headers(req, missing);
        co_return co_await write_response(stream, req, std::move(missing), keep_alive, files);
    }
    bhttp::response_serializer<bhttp::empty_body> sr(out);
    auto [ec, n] = co_await bhttp::async_write_header(stream, sr, use_tuple);
    if (ec || head_only) co_return !ec;
    co_return co_await send_file(stream, fd.fd, res.file->offset, length, files);
}

}  // namespace zorvel::http
