#include "platform/http/file_sender.hpp"

#include "platform/http/page_cache.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>

namespace zorvel::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

struct SendResult {
    std::uint64_t sent = 0;
    int error = 0;
};

SendResult send_chunk(int out, int fd, off_t from, std::uint64_t want) {
    off_t position = from;
    const auto written = ::sendfile(out, fd, &position, static_cast<std::size_t>(want));
    if (written < 0) return {0, errno};
    return {static_cast<std::uint64_t>(written), 0};
}

}  // namespace

// With sendfile(2): the kernel copies from the page cache to the socket. Each call offers up to a
// chunk and the kernel takes what the socket's buffer holds, so a wake-up costs one call. When the
// pages are cached the call runs right here on the loop (the socket is non-blocking and the file
// read cannot wait); otherwise it runs on the file pool, so that a disk read never holds the loop.
asio::awaitable<bool> send_file(boost::beast::tcp_stream& stream, int fd, std::uint64_t offset, std::uint64_t length,
                                const FileSending& how) {
    auto& socket = stream.socket();
    boost::system::error_code ec;
    socket.native_non_blocking(true, ec);
    if (ec) co_return false;
    const int out = socket.native_handle();
    asio::steady_timer deadline(socket.get_executor());
    std::uint64_t sent = 0;
    bool writable = true;  // a fresh answer's header just went out: try before waiting
    while (sent < length) {
        if (!writable) {
            deadline.expires_after(how.stall_limit);
            auto ready = co_await (socket.async_wait(tcp::socket::wait_write, use_tuple) || deadline.async_wait(use_tuple));
            if (ready.index() != 0 || std::get<0>(std::get<0>(ready))) co_return false;  // stalled or gone
        }
        const std::uint64_t want = std::min<std::uint64_t>(how.chunk_size, length - sent);
        const auto from = static_cast<off_t>(offset + sent);
        SendResult result;
        if (range_in_page_cache(fd, static_cast<std::uint64_t>(from), want)) {
            result = send_chunk(out, fd, from, want);
        } else {
            result = co_await asio::co_spawn(
                how.disk, [=]() -> asio::awaitable<SendResult> { co_return send_chunk(out, fd, from, want); },
                asio::use_awaitable);
        }
        if (result.error == EAGAIN || result.error == EINTR) {
            writable = result.error == EINTR;
            continue;
        }
        if (result.error != 0) co_return false;
        // Nothing left to read: the file shrank after its size was announced, so the answer
        // is short and the connection cannot be reused.
        if (result.sent == 0) co_return false;
        sent += result.sent;
        // A short call means the socket's buffer is full: wait until it drains.
        writable = result.sent == want;
    }
    co_return true;
}

}  // namespace zorvel::http
