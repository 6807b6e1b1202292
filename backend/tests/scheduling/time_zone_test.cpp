// The zone reader against the date library's reading of the same zone files: offsets at every
// transition and far beyond the last one written (where the TZ rule takes over), and wall-clock
// times on the nights the clocks change.
#include "platform/scheduler/posix_tz.hpp"
#include "platform/scheduler/time_zone.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <fstream>

namespace zorvel::scheduler {
namespace {

using namespace std::chrono;

// Both comparison tests below loop over this list, so a name added here must be known to
// locate_zone and to the date library alike. Kolkata and Chatham have offsets that are not whole
// hours.
const std::vector<std::string> ZONES = {
    "Europe/Paris",     "America/New_York", "Australia/Sydney", "Asia/Kolkata",      "Pacific/Chatham",
    "America/Sao_Paulo", "Europe/Dublin",   "Pacific/Apia",     "Africa/Casablanca", "America/St_Johns",
    "Asia/Tehran",      "UTC",              "Antarctica/Troll", "America/Santiago",
};

TEST(PosixTz, ReadsTheRulesOfZoneFilesAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
        // Counted east of Greenwich, so its sign is the opposite of the one in the text: "EST5EDT"
        // gives -5 hours and "<+0330>-3:30" gives 3 hours 30 minutes.
        seconds std_offset;
        bool dst;
    };
    // A daylight name without rules ("EST5EDT") is accepted, but one rule without the other is
    // refused, as are a missing offset, a one-letter name, month 13, trailing characters, an
    // unclosed bracket and 200 hours.
    const std::vector<Case> cases = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", true, hours(1), true},
        {"EST5EDT,M3.2.0,M11.1.0", true, hours(-5), true},
        {"<+0330>-3:30", true, hours(3) + minutes(30), false},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", true, hours(12), true},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", true, hours(1), true},  // Dublin: winter is the "daylight" part
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true, hours(-3), true},
        {"EST5EDT", true, hours(-5), true},
        {"UTC0", true, seconds(0), false},
        {"XXX-1YYY,J60/2,300", true, hours(1), true},
        {"", false, {}, false},
        {"CET", false, {}, false},
        {"C-1", false, {}, false},
        {"CET-1CEST,M13.5.0,M10.5.0", false, {}, false},
        {"CET-1CEST,M3.5.0", false, {}, false},
        {"CET-1CEST,M3.5.0,M10.5.0/3junk", false, {}, false},
        {"<+03", false, {}, false},
        {"ABC-200", false, {}, false},
    };
    for (const auto& c : cases) {
        const auto tz = parse_posix_tz(c.text);
        ASSERT_EQ(tz.has_value(), c.valid) << c.text;
        // A text rightly refused has no fields to compare, and reading through an empty optional
        // would be undefined.
        if (!tz) continue;
        EXPECT_EQ(tz->std_offset, c.std_offset) << c.text;
        EXPECT_EQ(tz->dst.has_value(), c.dst) << c.text;
    }
}

TEST(TimeZone, OffsetsMatchTheDateLibraryFrom1900To2037) {
    for (const auto& name : ZONES) {
        const auto* ours = locate_zone(name);
        ASSERT_NE(ours, nullptr) << name;
        EXPECT_EQ(ours->name(), name);
        const auto* theirs = date::locate_zone(name);
        // Around every transition the library knows of...
        auto t = sys_seconds(sys_days(year{1900} / 1 / 1));
        const auto end = sys_seconds(sys_days(year{2100} / 1 / 1));
        // get_info returns the period holding t, from begin up to but not including end, so
        // setting t to info.end steps to the next period.
        while (t < end) {
            const auto info = theirs->get_info(t);
            // The second before begin still has the previous offset and begin itself has the new
            // one, so a reading that changes one second early or late fails here.
            for (const auto at : {info.begin - seconds(1), info.begin, info.begin + seconds(1)}) {
                // The period holding the start date may begin before 1900, outside the range
                // compared.
                if (at < sys_seconds(sys_days(year{1900} / 1 / 1))) continue;
                ASSERT_EQ(ours->offset_at(at), theirs->get_info(at).offset) << name << " at " << date::format("%F %T", at);
            }
            if (info.end <= t) break;
            t = info.end;
        }
        // ...and at uneven steps in between, up to the end of the files' table of transitions (2037):
        // past it the date library keeps the last offset where the file's rule goes on (Paris in 2090
        // is checked below).
        const auto table_end = sys_seconds(sys_days(year{2037} / 12 / 31));
        // The step is 9 days, 7 hours and 13 minutes, so the samples drift across weekdays and
        // times of day instead of hitting the same hour each time.
        for (auto s = sys_seconds(sys_days(year{1950} / 1 / 1)); s < table_end; s += hours(24 * 9 + 7) + minutes(13))
            ASSERT_EQ(ours->offset_at(s), theirs->get_info(s).offset) << name << " at " << date::format("%F %T", s);
    }
}

TEST(TimeZone, WallClockTimesOnTheNightsTheClocksChange) {
    for (const auto& name : ZONES) {
        const auto* ours = locate_zone(name);
        const auto* theirs = date::locate_zone(name);
        auto t = sys_seconds(sys_days(year{1990} / 1 / 1));
        const auto end = sys_seconds(sys_days(year{2037} / 12 / 1));
        while (t < end) {
            const auto info = theirs->get_info(t);
            if (info.end <= t) break;
            // info still describes the period that ends here, so adding its offset gives the old
            // wall clock at the moment of the change. For Paris on 29 March 2026 that is 01:00 UTC
            // + 1 h = 02:00, and the loop tries 00:00 to 04:00.
            t = info.end;
            // Local times from two hours before to two hours after the change, every 10 minutes.
            const auto around = local_seconds((t + info.offset).time_since_epoch());
            for (auto local = around - hours(2); local <= around + hours(2); local += minutes(10)) {
                // The date library has a local time type of its own, so the value is carried over
                // by its count since the epoch.
                const date::local_seconds theirs_local{local.time_since_epoch()};
                const auto li = theirs->get_info(theirs_local);
                // For a time that exists twice, li.first is the earlier period, whose offset gives
                // the earlier instant. In a gap every wall time gives the same instant: on that
                // Paris night 02:00 and 02:50 both yield 01:00 UTC.
                const sys_seconds expected = li.result == date::local_info::nonexistent
                                                 ? li.second.begin
                                                 : sys_seconds(local.time_since_epoch() - li.first.offset);
                ASSERT_EQ(ours->first_instant_of(local), expected)
                    << name << " local " << date::format("%F %T", theirs_local);
            }
        }
    }
}

TEST(TimeZone, ParisSummerAndWinterTimes) {
    const auto* paris = locate_zone("Europe/Paris");
    const auto at = [](int y, unsigned m, unsigned d, int h, int min) {
        return local_seconds(local_days(year{y} / m / d).time_since_epoch() + hours(h) + minutes(min));
    };
    const auto utc = [](int y, unsigned m, unsigned d, int h, int min) {
        return sys_seconds(sys_days(year{y} / m / d) + hours(h) + minutes(min));
    };
    // 02:30 does not exist on 29 March 2026: the clocks jump at 01:00 UTC.
    EXPECT_EQ(paris->first_instant_of(at(2026, 3, 29, 2, 30)), utc(2026, 3, 29, 1, 0));
    // 02:30 happens twice on 25 October 2026: the first one, still in summer time.
    EXPECT_EQ(paris->first_instant_of(at(2026, 10, 25, 2, 30)), utc(2026, 10, 25, 0, 30));
    EXPECT_EQ(paris->to_local(utc(2026, 12, 15, 8, 0)), at(2026, 12, 15, 9, 0));
}

TEST(TimeZone, PastTheTableOfTransitionsTheFilesRuleGoesOn) {
    // Noon UTC keeps the Paris samples clear of the hour of the change: the clocks switch at 01:00
    // UTC on 26 March 2090, so noon that day is already summer time and noon the day before is
    // not.
    const auto utc = [](int y, unsigned m, unsigned d) { return sys_seconds(sys_days(year{y} / m / d) + hours(12)); };
    struct Case {
        const char* zone;
        sys_seconds at;
        seconds offset;
    };
    const std::vector<Case> cases = {
        {"Europe/Paris", utc(2090, 7, 1), hours(2)},      {"Europe/Paris", utc(2090, 1, 1), hours(1)},
        {"Europe/Paris", utc(2090, 3, 26), hours(2)},     {"Europe/Paris", utc(2090, 3, 25), hours(1)},  // last Sunday: 26th
        {"America/New_York", utc(2090, 7, 1), hours(-4)}, {"America/New_York", utc(2090, 12, 1), hours(-5)},
        {"Australia/Sydney", utc(2090, 1, 1), hours(11)}, {"Australia/Sydney", utc(2090, 7, 1), hours(10)},
        {"Asia/Kolkata", utc(2090, 7, 1), hours(5) + minutes(30)},
    };
    for (const auto& c : cases) EXPECT_EQ(locate_zone(c.zone)->offset_at(c.at), c.offset) << c.zone;
}

TEST(TimeZone, NamesStayInsideTheZoneFolderAndBadFilesAreRefused) {
    for (const char* name : {"", "../../etc/passwd", "/etc/localtime", "Europe/../Europe/Paris", "Europe//Paris",
                             ".hidden", "Europe/Paris ", "Nowhere/Atlantis", "Europe"})
        EXPECT_EQ(locate_zone(name), nullptr) << name;

    EXPECT_THROW(TimeZone::from_tzif("x", "not a zone file"), std::runtime_error);
    std::ifstream in("/usr/share/zoneinfo/Europe/Paris", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // The header of a zone file is 44 bytes long: 10 stops inside it, 44 leaves no data behind it,
    // and half the file breaks off later. The whole file is read next, which shows that the cuts
    // cause the refusals.
    for (const std::size_t cut : {std::size_t{10}, std::size_t{44}, whole.size() / 2})
        EXPECT_THROW(TimeZone::from_tzif("x", std::string_view(whole).substr(0, cut)), std::runtime_error) << cut;
    EXPECT_EQ(TimeZone::from_tzif("Europe/Paris", whole).offset_at(sys_seconds(sys_days(year{2026} / 7 / 1))),
              hours(2));
}

TEST(TimeZone, FixedZoneAndSystemZone) {
    const auto utc = TimeZone::fixed("UTC", seconds(0));
    EXPECT_EQ(utc.offset_at(sys_seconds(sys_days(year{2026} / 7 / 1))), seconds(0));
    EXPECT_EQ(utc.first_instant_of(local_seconds(local_days(year{2026} / 7 / 1).time_since_epoch())),
              sys_seconds(sys_days(year{2026} / 7 / 1)));
    ASSERT_NE(system_zone(), nullptr);
    // Two calls must give the same pointer; which zone it is depends on the machine and is not
    // checked.
    EXPECT_EQ(system_zone(), system_zone());
}

}  // namespace
}  // namespace zorvel::scheduler
