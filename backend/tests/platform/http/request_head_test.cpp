/*
 * Follows a request head through the steps after Beast's parser. A complete head becomes the
 * Request that handlers see, or is refused when its target or number of fields passes a bound. A
 * head so large that the parser gave up gets its answer from what had been parsed until then. The
 * tests need no connection: they put bytes straight into the parser.
 */
#include "platform/http/http_messages.hpp"
#include "platform/http/request_head.hpp"

#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

using namespace zorvel::http;

namespace {

// Feeds `bytes` to a head parser; the error it stopped with, if any.
boost::system::error_code parse(HeadParser& head, const std::string& bytes) {
    boost::system::error_code ec;
    // The whole head goes in with one call, so a head that is cut short comes back as an error as
    // well.
    head.put(boost::asio::buffer(bytes), ec);
    return ec;
}

std::string detail_of(const Response& r) { return nlohmann::json::parse(r.body)["detail"].get<std::string>(); }

}  // namespace

TEST(RequestHead, RequestAsHandlersSeeIt) {
    HeadParser head;
    ASSERT_FALSE(parse(head,
                       "GET /caf%C3%A9/x?b=2&a=un%20mot HTTP/1.1\r\nHost: h\r\nX-Multi: one\r\nACCEPT: a\r\n"
                       "x-multi: two\r\n\r\n"));
    // The target stays as it was sent, while path and query values are decoded. Fields whose names
    // differ only in case are joined with a comma in the order they came: "one, two".
    const auto req = request_from_head(head, "10.0.0.7");
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/caf%C3%A9/x?b=2&a=un%20mot");
    EXPECT_EQ(req.path, "/café/x");
    EXPECT_EQ(req.query.get("a"), "un mot");
    EXPECT_EQ(req.header("x-multi"), "one, two");
    EXPECT_EQ(req.header("accept"), "a");
    EXPECT_EQ(req.header("host"), "h");
    EXPECT_EQ(req.remote_address, "10.0.0.7");
}

TEST(RequestHead, BoundsOfAParsedHead) {
    // Numbered names keep the fields distinct; the blank line that ends the head is left to the
    // caller.
    const auto fields = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += "X" + std::to_string(i) + ": v\r\n";
        return out;
    };
    struct Case {
        const char* name;
        std::string head;
        int status;  // 0: within bounds
        std::string_view detail;
    };
    // The slash counts: with 8191 letters the target is exactly 8192 bytes and passes, and one
    // more letter is refused. Likewise 100 fields pass and 101 do not.
    const Case cases[] = {
        {"100 fields", "GET / HTTP/1.1\r\n" + fields(100) + "\r\n", 0, {}},
        {"101 fields", "GET / HTTP/1.1\r\n" + fields(101) + "\r\n", 431, messages::TOO_MANY_HEADERS},
        {"target of 8 KiB", "GET /" + std::string(8191, 'a') + " HTTP/1.1\r\n\r\n", 0, {}},
        {"target past 8 KiB", "GET /" + std::string(8192, 'a') + " HTTP/1.1\r\n\r\n", 414, messages::TARGET_TOO_LONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadParser head;
        // Beast's default limit of 8 KiB for the whole head would stop the long targets in the
        // parser, before the check under test could see them.
        head.header_limit(kMaxHeadBytes);
        ASSERT_FALSE(parse(head, c.head));
        const auto refusal = head_bounds_refusal(head);
        ASSERT_EQ(refusal.has_value(), c.status != 0);
        if (!refusal) continue;
        EXPECT_EQ(refusal->status, c.status);
        EXPECT_EQ(detail_of(*refusal), c.detail);
    }
}

// Past the parser's limit, whether the request line was read whole tells which bound was passed.
TEST(RequestHead, OversizedHeadIsATargetOrFieldsTooLarge) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string_view detail;
    };
    const Case cases[] = {
        {"request line that never ends", "GET /" + std::string(200, 'a'), 414, messages::TARGET_TOO_LONG},
        {"fields that never end", "GET / HTTP/1.1\r\nX-Big: " + std::string(200, 'b'), 431,
         messages::HEADERS_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadParser head;
        // Low enough for both cases to overflow: the first has no line end in its 205 bytes, while
        // the second completes a request line of 16 bytes and overflows in its field.
        head.header_limit(100);
        // The parser keeps a request line it has read whole even when the fields then overflow.
        boost::system::error_code ec;
        std::size_t used = 0;
        const std::string_view bytes = c.bytes;
        // put reports how much it used, and the rest is offered again. need_more only says that
        // the head is incomplete, so it is cleared; a call that uses nothing would repeat for
        // ever, so it ends the loop.
        while (!ec && used < bytes.size()) {
            const auto n = head.put(boost::asio::buffer(bytes.substr(used)), ec);
            if (ec == boost::beast::http::error::need_more) ec = {};
            if (n == 0 && !ec) break;
            used += n;
        }
        // Another ending would mean that the parser never reached its limit, and the answer below
        // would prove nothing.
        ASSERT_EQ(ec, boost::beast::http::error::header_limit);
        const auto answer = oversized_head_answer(head);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(detail_of(answer), c.detail);
    }
}
