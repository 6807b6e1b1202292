/*
 * Builds answer heads from a status, route headers, a length and a keep-alive flag, and checks
 * that the service's own fields are present whatever the route supplies.
 */
#include "platform/http/answer_writer.hpp"

#include <gtest/gtest.h>

using namespace zorvel::http;
namespace bhttp = boost::beast::http;

TEST(AnswerHead, CarriesTheServiceFieldsThenTheRoutesOwn) {
    struct Case {
        const char* name;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::uint64_t length;
        bool keep_alive;
    };
    // The last case repeats a field the service also sets, and the second has no headers at all.
    const Case cases[] = {
        {"plain answer", 200, {{"Content-Type", "application/json"}}, 17, true},
        {"last answer of a connection", 404, {}, 0, false},
        {"file range", 206, {{"Content-Range", "bytes 10-19/100"}, {"Accept-Ranges", "bytes"}}, 10, true},
        {"route that names its own type", 200, {{"X-Content-Type-Options", "nosniff"}}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Response r;
        r.status = c.status;
        r.headers = c.headers;
        const auto head = answer_head(r, c.length, c.keep_alive);
        EXPECT_EQ(head.result_int(), static_cast<unsigned>(c.status));
        // Beast writes HTTP/1.1 as 11.
        EXPECT_EQ(head.version(), 11u);
        EXPECT_EQ(head[bhttp::field::server], "Zorvel");
        EXPECT_EQ(head["X-Content-Type-Options"], "nosniff");
        // Appending the route's copy beside the service's would give 2 here.
        EXPECT_EQ(head.count("X-Content-Type-Options"), 1u);
        for (const auto& [name, value] : c.headers) EXPECT_EQ(head[name], value) << name;
        // The length comes from the argument: no body is set on the response, yet 17 must be
        // announced.
        EXPECT_EQ(head[bhttp::field::content_length], std::to_string(c.length));
        EXPECT_EQ(head.keep_alive(), c.keep_alive);
    }
}
