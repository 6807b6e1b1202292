// Which Host and Origin headers the service accepts, and the JSON nesting bound.
#include "platform/http/client_json.hpp"
#include "platform/http/origin_policy.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zorvel::http;

TEST(OriginPolicy, HostNames) {
    // The configured name has capitals and a final dot, yet must match "zorvel.lan:80": case, the
    // final dot and the port play no part in the comparison.
    OriginPolicy policy({"studio.example", "Zorvel.LAN."});
    // One byte is held back from gethostname, which may leave a truncated name without its
    // terminating zero.
    char own[256] = {};
    ::gethostname(own, sizeof own - 1);
    const std::string machine = own;
    struct Case {
        std::string host;
        bool allowed;
    };
    // Address literals pass without being configured, and the colons of a bare "::1" are not taken
    // for a port. Names are compared whole: "127.0.0.1.nip.io" begins like an address but is a
    // name, and "studio.example.evil" only begins with an allowed one.
    const Case cases[] = {
        {"localhost", true},       {"LOCALHOST:8000", true},    {"localhost.:8000", true},
        {"app.localhost:5173", true}, {"127.0.0.1", true},      {"127.0.0.1:49152", true},
        {"10.0.0.7:8000", true},   {"[::1]:8000", true},        {"::1", true},
        {"[fe80::1]", true},       {machine, true},             {machine + ".local:8000", true},
        {"studio.example", true},  {"zorvel.lan:80", true},     {"evil.example", false},
        {"localhost.evil.example", false}, {"127.0.0.1.nip.io", false}, {"", false},
        {"[::1", false},           {"studio.example.evil", false},
    };
    for (const auto& c : cases) EXPECT_EQ(policy.host_allowed(c.host), c.allowed) << c.host;
}

TEST(OriginPolicy, Origins) {
    // The first list holds extra hosts, the second extra origins; the final slash of a configured
    // origin is ignored.
    OriginPolicy policy({}, {"https://planning.example/"});
    struct Case {
        std::string origin;
        bool allowed;
    };
    // A configured origin includes its scheme, so the http form of the https entry is refused.
    // Local addresses pass with http or https, but not with ftp or with a path behind them.
    const Case cases[] = {
        {"http://localhost:8000", true},     {"http://127.0.0.1:8000", true}, {"https://[::1]", true},
        {"https://planning.example", true},  {"HTTPS://PLANNING.EXAMPLE", true},
        {"http://planning.example", false},  {"https://evil.example", false}, {"null", false},
        {"file://", false},                  {"ftp://127.0.0.1", false},       {"http://127.0.0.1/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(policy.origin_allowed(c.origin), c.allowed) << c.origin;
}

TEST(OriginPolicy, NameListsFromTheConfiguration) {
    // Commas and spaces both separate, and empty entries between them vanish.
    EXPECT_EQ(split_name_list(" a.example, b.example  c.example,,"),
              (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    EXPECT_TRUE(split_name_list("").empty());
}

TEST(ClientJson, NestingBound) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // Depth is what counts, with 64 as the last level accepted. Brackets in a string add nothing,
    // and an escaped quote does not end the string.
    const Case cases[] = {
        {"64 levels", std::string(64, '[') + std::string(64, ']'), true},
        {"65 levels", std::string(65, '[') + std::string(65, ']'), false},
        {"brackets inside strings do not count", R"({"a": ")" + std::string(1000, '[') + R"("})", true},
        {"escaped quote inside a string", R"({"a": "\"[[[", "b": [1]})", true},
        {"deep objects", std::string(100, '{') + std::string(100, '}'), false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_client_json(c.text);
        // Exactly one of value and error is filled: an accepted text has no error, a refused one
        // has no value.
        EXPECT_EQ(parsed.value.has_value(), c.accepted) << c.name;
        EXPECT_EQ(parsed.error.empty(), c.accepted) << c.name;
    }
}
