// The in-memory body reader on a real loopback connection: declared and chunked bodies, and the
// answers that refuse one.
#include "platform/http/body_reader.hpp"
#include "platform/http/request_head.hpp"

#include "loopback_pair.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include <optional>

using namespace zorvel::http;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// What one call of read_one ended in: gone is set, or status holds a refusal with its detail, or
// status stays 0 and body holds what was read. The budget figure is filled in for all three.
struct Outcome {
    bool gone = false;
    int status = 0;  // 0: read
    std::string detail;
    std::string body;
    std::uint64_t counted = 0;  // in the budget while the request was being answered
};

// Sends `bytes` from the client (keeping the connection open unless `finish`), reads the head and
// then the body on the service's end.
Outcome read_one(const std::string& bytes, bool finish, std::uint64_t max_bytes, std::uint64_t memory) {
    asio::io_context io;
    zorvel::test::LoopbackPair pair(io);
    // The whole request goes out before anything reads it. This blocking write shares the thread
    // with the reader, so a request has to fit in the socket buffers, as the few hundred bytes
    // used here do.
    asio::write(pair.client, asio::buffer(bytes));
    // Closing only the sending half lets the reader meet the end of the stream after the last
    // byte. Without it the client just falls silent, and an incomplete body can only end by the
    // 100 ms timeout.
    if (finish) pair.client.shutdown(asio::ip::tcp::socket::shutdown_send);
    BodyBudget budget(memory);
    std::optional<Outcome> outcome;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            beast::tcp_stream stream(std::move(pair.server));
            beast::flat_buffer buffer;
            HeadParser head;
            // Lifts Beast's own body limit, so that max_bytes is the one size limit at work.
            head.body_limit(boost::none);
            // The header read may pull body bytes into the buffer along with the head, so
            // read_body must be given this same buffer.
            co_await beast::http::async_read_header(stream, buffer, head, asio::use_awaitable);
            Request req;
            BodyBudget::Share share(budget);
            const auto r = co_await read_body(stream, buffer, head, req, share,
                                              {max_bytes, std::chrono::milliseconds(100)});
            Outcome o;
            // Sampled while the share is still alive. The share goes with the coroutine, so the
            // check after io.run() sees the budget once it has been given back.
            o.counted = budget.in_flight();
            // An empty result means the client left and nobody can be answered; a status of 0
            // means the body is in req; another status is the refusal to send.
            if (!r) o.gone = true;
            else if (r->status != 0) {
                o.status = r->status;
                o.detail = nlohmann::json::parse(r->body)["detail"].get<std::string>();
                // Joined to the detail so that one comparison covers the header too; a refusal
                // without Retry-After keeps its plain text.
                if (auto retry = r->header("Retry-After")) o.detail += " / Retry-After " + *retry;
            } else o.body = req.body;
            outcome = o;
        },
        asio::detached);
    io.run();
    EXPECT_EQ(budget.in_flight(), 0u) << "given back once the request ends";
    // Also reached when the coroutine throws, for instance on a head that cannot be read: detached
    // drops the exception and outcome stays empty.
    if (!outcome) ADD_FAILURE() << "the reader never ended";
    return outcome.value_or(Outcome{});
}

// Stops before the blank line, so each case adds its own framing header and closes the head
// itself.
const std::string kPost = "POST /x HTTP/1.1\r\nHost: h\r\n";

}  // namespace

TEST(BodyReader, ReadsDeclaredAndChunkedBodies) {
    struct Case {
        const char* name;
        std::string request;
        std::string body;
        // Counts body bytes only, without chunk sizes, extensions or trailers: the pieces of 4 and
        // 7 bytes count as 11.
        std::uint64_t counted;
    };
    const Case cases[] = {
        {"declared length", kPost + "Content-Length: 11\r\n\r\n{\"a\": true}", "{\"a\": true}", 11},
        {"chunked in pieces", kPost + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"a\"\r\n7\r\n: true}\r\n0\r\n\r\n",
         "{\"a\": true}", 11},
        {"chunked with extensions and trailer",
         kPost + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n", "abc", 3},
        {"at the size limit", kPost + "Content-Length: 64\r\n\r\n" + std::string(64, 'z'), std::string(64, 'z'), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = read_one(c.request, true, 64, 1000);
        EXPECT_FALSE(o.gone);
        EXPECT_EQ(o.status, 0) << o.detail;
        EXPECT_EQ(o.body, c.body);
        EXPECT_EQ(o.counted, c.counted);
    }
}

TEST(BodyReader, RefusesBodiesPastTheLimitsOrTooSlow) {
    struct Case {
        const char* name;
        std::string request;
        bool finish;
        std::uint64_t memory;
        int status;
        std::string detail;
    };
    // Chunk sizes are hexadecimal, so "28" announces 40 bytes. One such chunk fits the limit of 64
    // and the second brings the body to 80; against a memory bound of 30 the first is already too
    // much.
    const std::string chunked = kPost + "Transfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"declared past the size limit", kPost + "Content-Length: 65\r\n\r\n", true, 1000, 413,
         "Corps de requête trop volumineux"},
        {"chunked past the size limit", chunked + "28\r\n" + std::string(40, 'a') + "\r\n28\r\n" + std::string(40, 'a') + "\r\n",
         true, 1000, 413, "Corps de requête trop volumineux"},
        {"declared past the memory bound", kPost + "Content-Length: 60\r\n\r\n", true, 50, 503,
         "Serveur occupé : trop de requêtes en cours, réessayez / Retry-After 1"},
        {"chunked growing past the memory bound", chunked + "28\r\n" + std::string(40, 'a') + "\r\n", false, 30, 503,
         "Serveur occupé : trop de requêtes en cours, réessayez / Retry-After 1"},
        {"chunked body that stops coming", chunked + "5\r\nabcde\r\n", false, 1000, 408, "Délai de requête dépassé"},
        {"declared body that stops coming", kPost + "Content-Length: 10\r\n\r\nabc", false, 1000, 408,
         "Délai de requête dépassé"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size limit stays at 64 while memory varies: a declared 60 passes the first and fails
        // only against the bound of 50.
        const auto o = read_one(c.request, c.finish, 64, c.memory);
        EXPECT_FALSE(o.gone);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.detail, c.detail);
    }
}

TEST(BodyReader, ClientGoneMidBodyEndsTheConnection) {
    // The same three bytes out of ten as in the timeout case, but with the sending half closed:
    // the result is a lost connection, not a 408.
    const auto o = read_one(kPost + "Content-Length: 10\r\n\r\nabc", true, 64, 1000);
    EXPECT_TRUE(o.gone);
}
