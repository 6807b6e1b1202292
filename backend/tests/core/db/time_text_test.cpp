/*
 * Checks the conversions between instants, the UTC text kept in the database and the ISO form with
 * an explicit offset.
 */
#include "core/db/time_text.hpp"

#include <gtest/gtest.h>

namespace db = zorvel::db;

TEST(TimeText, StoredFormAndIsoOutput) {
    using namespace std::chrono;
    const db::Instant t = sys_days(year(2026) / 12 / 15) + hours(9) + minutes(30) + microseconds(123456);
    EXPECT_EQ(db::format_stored_time(t), "2026-12-15 09:30:00.123456");
    EXPECT_EQ(db::parse_stored_time("2026-12-15 09:30:00.123456"), t);
    // 19 characters down to the seconds, the point and six digits make 26.
    EXPECT_EQ(db::utc_now_text().size(), 26u);

    // Fractions are padded or cut to six digits, never rounded: .5 becomes .500000 and .1234567
    // becomes .123456. A zero fraction disappears, and text that cannot be parsed comes back
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> iso = {
        {"2026-12-15 09:30:00.123456", "2026-12-15T09:30:00.123456+00:00"},
        {"2026-12-15 09:30:00.000000", "2026-12-15T09:30:00+00:00"},
        {"2026-12-15 09:30:00", "2026-12-15T09:30:00+00:00"},
        {"2026-12-15 09:30:00.5", "2026-12-15T09:30:00.500000+00:00"},
        {"2026-12-15 09:30:00.1234567", "2026-12-15T09:30:00.123456+00:00"},
        {"2026-12-15T09:30:00Z", "2026-12-15T09:30:00+00:00"},
        {"2026-12-15T09:30:00.1+00:00", "2026-12-15T09:30:00.100000+00:00"},
        {"pas une date", "pas une date"},
    };
    for (const auto& [stored, expected] : iso) EXPECT_EQ(db::iso_utc(stored), expected) << stored;

    // Refused in turn: a day that does not exist, hour 24, a missing time, an offset other than
    // UTC and a point without digits.
    for (const auto* bad : {"2026-02-30 00:00:00", "2026-12-15 24:00:00", "2026-12-15", "2026-12-15 09:30:00+02:00",
                            "2026-12-15 09:30:00."}) {
        EXPECT_EQ(db::parse_stored_time(bad), std::nullopt) << bad;
    }
}
