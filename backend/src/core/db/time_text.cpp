/*
 * Converts between instants and the UTC text kept in the tables. The parser eats the view from the
 * front, field by field, and checks the ranges once everything is read. The ISO writers parse and
 * then format again, so that every accepted variant comes out in one form.
 */
#include "core/db/time_text.hpp"

#include "core/db/text_scan.hpp"

#include <fmt/format.h>

namespace zorvel::db {

std::string format_stored_time(Instant instant) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the time of day non-negative for instants before
    // 1970.
    const auto day = floor<days>(instant);
    const year_month_day ymd(day);
    const hh_mm_ss hms(instant - day);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

std::string utc_now_text() {
    return format_stored_time(std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::optional<Instant> parse_stored_time(std::string_view s) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!read_digits(s, 4, y) || !take_char(s, '-') || !read_digits(s, 2, mo) || !take_char(s, '-') ||
        !read_digits(s, 2, d)) {
        return std::nullopt;
    }
    if (s.empty() || (s.front() != ' ' && s.front() != 'T')) return std::nullopt;
    s.remove_prefix(1);
    if (!read_digits(s, 2, h) || !take_char(s, ':') || !read_digits(s, 2, mi) || !take_char(s, ':') ||
        !read_digits(s, 2, sec)) {
        return std::nullopt;
    }
    long micros = 0;
    // Without a "." the fraction stays 0; a "." with no digit after it is refused. ".5" gives
    // 500000 microseconds.
    if (take_char(s, '.') && !read_micros(s, micros)) return std::nullopt;
    if (!(s.empty() || s == "Z" || s == "+00:00")) return std::nullopt;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Digits alone allow dates such as February 30, which ok() refuses; a leap second written as
    // 60 is refused too.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) + microseconds(micros);
}

std::string iso_utc(std::string_view stored) {
    const auto instant = parse_stored_time(stored);
    if (!instant) return std::string(stored);
    auto text = format_stored_time(*instant);
    // Parsed years have four digits, so the date fills indexes 0 to 9 and the separator is at 10.
    text[10] = 'T';
    if (text.ends_with(".000000")) text.resize(text.size() - 7);
    return text + "+00:00";
}

std::string iso_utc_z(std::string_view stored) {
    auto text = iso_utc(stored);
    constexpr std::string_view utc_offset = "+00:00";
    // Text that iso_utc could not parse may lack the offset and then passes through as it is.
    if (text.size() > utc_offset.size() && text.ends_with(utc_offset)) text.replace(text.size() - utc_offset.size(), utc_offset.size(), "Z");
    return text;
}

}  // namespace zorvel::db
