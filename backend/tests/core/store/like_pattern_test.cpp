/*
 * Checks that escape_like puts a backslash before %, _ and backslash itself.
 */
#include "core/store/like_pattern.hpp"

#include <gtest/gtest.h>

using zorvel::store::escape_like;

TEST(LikePattern, MatchesTheUserTextLiterally) {
    EXPECT_EQ(escape_like("50%_off\\"), "50\\%\\_off\\\\");
    EXPECT_EQ(escape_like("plain"), "plain");
}
