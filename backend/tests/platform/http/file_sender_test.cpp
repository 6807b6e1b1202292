// The file sender on a real loopback connection: the bytes of the range arrive, whether the kernel
// finds them in the page cache or the disk pool reads them.
#include "platform/http/file_sender.hpp"

#include "loopback_pair.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <optional>

using namespace zorvel::http;
namespace asio = boost::asio;

namespace {

struct Sent {
    std::optional<bool> complete;
    std::string received;
};

Sent send_range(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length, bool from_disk) {
    asio::io_context io;
    asio::thread_pool disk(1);
    zorvel::test::LoopbackPair pair(io);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    if (from_disk) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    Sent sent;
    boost::beast::tcp_stream stream(std::move(pair.server));
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // Small calls, so that one range takes many and the socket's buffer fills between them.
            sent.complete = co_await send_file(stream, fd, offset, length,
                                               {16 * 1024, std::chrono::seconds(30), disk.get_executor()});
            stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send);
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            std::string chunk(64 * 1024, '\0');
            for (;;) {
                auto [ec, n] = co_await pair.client.async_read_some(asio::buffer(chunk),
                                                                   asio::as_tuple(asio::use_awaitable));
                sent.received.append(chunk.data(), n);
                if (ec) break;
            }
        },
        asio::detached);
    io.run();
    ::close(fd);
    return sent;
}

}  // namespace

TEST(FileSender, SendsTheRangeWhereverItsPagesAre) {
    zorvel::test::TempDir dir;
    // Bytes that tell their offset, so that a chunk sent twice, skipped or shifted shows.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) % 251);
    const auto file = dir.path() / "pattern.bin";
    zorvel::test::write_file(file, content);
    struct Case {
        const char* name;
        std::uint64_t offset, length;
    };
    const Case cases[] = {
        {"whole file", 0, content.size()},
        {"range inside", 77, 2 * 1024 * 1024 + 5},
        {"last byte", content.size() - 1, 1},
        {"nothing", 10, 0},
    };
    for (const bool from_disk : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (from_disk ? ", from disk" : ", cached"));
            const auto sent = send_range(file, c.offset, c.length, from_disk);
            EXPECT_EQ(sent.complete, true);
            EXPECT_TRUE(sent.received == content.substr(c.offset, c.length)) << sent.received.size() << " bytes";
        }
    }
}

// A file that shrank after its size was announced gives a short answer, which must end the
// connection rather than leave the client waiting for bytes that never come.
TEST(FileSender, FileShorterThanAnnouncedIsAFailedSend) {
    zorvel::test::TempDir dir;
    const auto file = dir.path() / "short.bin";
    zorvel::test::write_file(file, std::string(1000, 's'));
    const auto sent = send_range(file, 500, 1000, false);
    EXPECT_EQ(sent.complete, false);
    EXPECT_EQ(sent.received, std::string(500, 's'));
}
