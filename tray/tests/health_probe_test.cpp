/*
 * Checks the health probe over real loopback connections, and the addresses derived from the
 * administration address. A stub server plays the back end, so status, delay and the request's own
 * text can be examined.
 */
#include "health_probe.hpp"

#include "addresses.hpp"

#include "socket_util.hpp"
#include "stub_http_server.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

namespace zorvel::tray {
namespace {

using namespace std::chrono_literals;

TEST(HealthProbe, OnlyATimely200CountsAsRunning) {
    struct Case {
        const char* name;
        int status;
        std::chrono::milliseconds delay;
        bool running;
    };
    const Case cases[] = {
        {"200", 200, 0ms, true},
        {"503", 503, 0ms, false},
        {"404", 404, 0ms, false},
        {"redirect", 302, 0ms, false},
        {"200 after the time-out", 200, 800ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::StubHttpServer server;
        server.set_default_status(c.status);
        server.set_delay(c.delay);
        EXPECT_EQ(is_backend_running(server.url(QStringLiteral("/api/health")), 300ms), c.running);
        // The probe asks once and does not try again after a failure or a redirect.
        EXPECT_EQ(server.requests(), 1);
    }
}

TEST(HealthProbe, SendsTheTrayUserAgentToTheHealthPath) {
    testing::StubHttpServer server;
    ASSERT_TRUE(is_backend_running(server.url(QStringLiteral("/api/health"))));
    const std::string request = server.last_request();
    // Searching backwards from position 0 can match only at the start, so this tests the request's
    // first line.
    EXPECT_EQ(request.rfind("GET /api/health HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("User-Agent: ZorvelTray\r\n"), std::string::npos) << request;
}

TEST(HealthProbe, NothingListeningMeansNotRunning) {
    std::uint16_t port = 0;
    // Fills in port with the one the system assigned.
    const int fd = testing::listen_on_loopback(port);
    ::close(fd);  // the port was free a moment ago and nothing listens there now
    EXPECT_FALSE(is_backend_running(QStringLiteral("http://127.0.0.1:%1/api/health").arg(port), 1s));
}

TEST(HealthProbe, DefaultAddressesAreTheLocalBackEnd) {
    // Both results come from ADMIN_URL, so this also fixes its host and port.
    EXPECT_EQ(health_url(QString::fromLatin1(ADMIN_URL)), QStringLiteral("http://127.0.0.1:8000/api/health"));
    EXPECT_EQ(kiosk_url(QString::fromLatin1(ADMIN_URL)), QStringLiteral("http://127.0.0.1:8000/kiosk"));
}

}  // namespace
}  // namespace zorvel::tray
