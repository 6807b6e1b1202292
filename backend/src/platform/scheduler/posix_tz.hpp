#pragma once
//! The rule of a POSIX TZ string ("CET-1CEST,M3.5.0,M10.5.0/3"): how a zone's offset goes on after
//! the last transition written in its zone file.

#include <chrono>
#include <optional>
#include <string_view>

namespace zorvel::scheduler {

/// A day of the year on which daylight-saving time starts or ends, and the local time it happens.
struct TzDateRule {
    enum class Kind {
        julian_no_leap,   // Jn: 1..365, 29 February never counted
        zero_based,       // n: 0..365, 29 February counted
        month_week_day,   // Mm.w.d: day d (0 = Sunday) of week w (5 = last) of month m
    };
    Kind kind = Kind::month_week_day;
    int day = 0;  // Jn and n
    int month = 1, week = 1, weekday = 0;
    std::chrono::seconds time = std::chrono::hours(2);
};

struct PosixTz {
    std::chrono::seconds std_offset{0};  // east of Greenwich, positive
    struct Dst {
        std::chrono::seconds offset{0};
        TzDateRule start, end;
    };
    std::optional<Dst> dst;

    std::chrono::seconds offset_at(std::chrono::sys_seconds instant) const;
};

/// Reads a TZ string; nullopt when it is not one (an empty string is not a rule either).
std::optional<PosixTz> parse_posix_tz(std::string_view text);

}  // namespace zorvel::scheduler
