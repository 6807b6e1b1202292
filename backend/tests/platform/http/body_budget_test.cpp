#include "platform/http/body_budget.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using zorvel::http::BodyBudget;

// Bodies being read count together against one bound; each counts as its largest size so far,
// and what it counted is given back once its request is answered.
TEST(BodyBudget, BodiesCountTogetherUntilTheirRequestsEnd) {
    BodyBudget budget(1000);
    struct Step {
        int share;
        std::uint64_t size;
        bool fits;
        std::uint64_t in_flight;
    };
    const Step steps[] = {
        {0, 600, true, 600},     // a declared length counts at once
        {0, 300, true, 600},     // a share never shrinks
        {1, 200, true, 800},     // a chunked body as it grows
        {1, 400, true, 1000},    // at the bound exactly
        {1, 401, false, 1001},   // one byte past it: refused, and still counted
        {0, 600, false, 1001},
    };
    std::optional<BodyBudget::Share> shares[2];
    shares[0].emplace(budget);
    shares[1].emplace(budget);
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "share " << s.share << " grows to " << s.size);
        EXPECT_EQ(shares[s.share]->grow_to(s.size), s.fits);
        EXPECT_EQ(budget.in_flight(), s.in_flight);
    }
    shares[1].reset();
    EXPECT_EQ(budget.in_flight(), 600u);
    EXPECT_TRUE(shares[0]->grow_to(1000));
    shares[0].reset();
    EXPECT_EQ(budget.in_flight(), 0u);
}
