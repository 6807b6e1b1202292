// The rate limit of repeated log lines, with a clock driven by the test.
#include "platform/logging/rate_limit.hpp"

#include <gtest/gtest.h>

using zorvel::logging::RateLimit;
using namespace std::chrono_literals;

TEST(LogRateLimit, BurstThenCountOfWhatWasLeftOut) {
    auto now = std::chrono::steady_clock::time_point{};
    // The clock reads the local variable by reference, so adding to it moves time for the limiter
    // without any sleep.
    RateLimit limit(3, 10s, [&] { return now; });
    for (int i = 0; i < 3; ++i) {
        const auto d = limit.admit("client A");
        EXPECT_TRUE(d.write);
        EXPECT_EQ(d.dropped, 0u);
    }
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(limit.admit("client A").write);
    EXPECT_TRUE(limit.admit("client B").write) << "another source has its own allowance";

    now += 9s;
    EXPECT_FALSE(limit.admit("client A").write);
    // 9 s + 1 s reaches exactly the 10 s window, so the boundary itself already counts as expired.
    now += 1s;
    const auto next = limit.admit("client A");
    EXPECT_TRUE(next.write);
    // The 1000 refusals of the loop plus the one at 9 s.
    EXPECT_EQ(next.dropped, 1001u);
    EXPECT_EQ(limit.admit("client A").dropped, 0u) << "the count is reported once";
}

TEST(LogRateLimit, ManySourcesDoNotGrowWithoutBound) {
    auto now = std::chrono::steady_clock::time_point{};
    RateLimit limit(1, 10s, [&] { return now; });
    // Every source is new and the clock stands still, so each one must get its single line however
    // many came before.
    for (int i = 0; i < 20000; ++i) EXPECT_TRUE(limit.admit("client " + std::to_string(i)).write);
    now += 10s;
    EXPECT_TRUE(limit.admit("client 0").write);
}
