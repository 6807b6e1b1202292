/*
 * Reads date-time text into UTC instants and renders instants as text or calendar dates. The
 * reader consumes its view from the left, and whatever remains after the time is taken as the
 * offset. Rendering goes the other way: the instant is shifted by an offset first, then split into
 * date and time fields.
 */
#include "scheduling/schedule_time.hpp"

#include "core/db/text_scan.hpp"

#include "platform/scheduler/time_zone.hpp"
#include <fmt/format.h>

namespace zorvel::scheduling {

namespace {

using db::read_digits;
using db::read_micros;
using db::take_char;

/// "Z", "+HH:MM", "+HHMM" or "+HH"; nothing means UTC.
std::optional<std::chrono::minutes> read_offset(std::string_view s) {
    if (s.empty() || s == "Z" || s == "z") return std::chrono::minutes(0);
    const char sign = s.front();
    if (sign != '+' && sign != '-') return std::nullopt;
    s.remove_prefix(1);
    int h = 0, m = 0;
    if (!read_digits(s, 2, h)) return std::nullopt;
    if (!s.empty()) {
        // The colon is optional, so the result is ignored: "+0200" and "+02:00" both give 120
        // minutes.
        take_char(s, ':');
        if (!read_digits(s, 2, m) || !s.empty()) return std::nullopt;
    }
    if (h > 23 || m > 59) return std::nullopt;
    // The sign applies to hours and minutes together: "-05:30" is 5 * 60 + 30 = 330, returned as
    // -330.
    const std::chrono::minutes offset(h * 60 + m);
    return sign == '-' ? -offset : offset;
}

}  // namespace

std::optional<Instant> ensure_utc(std::string_view s) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    long micros = 0;
    if (!read_digits(s, 4, y) || !take_char(s, '-') || !read_digits(s, 2, mo) || !take_char(s, '-') ||
        !read_digits(s, 2, d)) {
        return std::nullopt;
    }
    // A date alone keeps the zeros set above and means midnight UTC. An offset straight after the
    // date is refused, because a separator and a time must come first.
    if (!s.empty()) {
        if (s.front() != ' ' && s.front() != 'T' && s.front() != 't') return std::nullopt;
        s.remove_prefix(1);
        if (!read_digits(s, 2, h) || !take_char(s, ':') || !read_digits(s, 2, mi)) return std::nullopt;
        // Seconds may be missing, and a fraction is looked for only after seconds.
        if (take_char(s, ':')) {
            if (!read_digits(s, 2, sec)) return std::nullopt;
            if (take_char(s, '.') && !read_micros(s, micros)) return std::nullopt;
        }
    }
    const auto offset = read_offset(s);
    if (!offset) return std::nullopt;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days the calendar lacks, such as 2026-02-30. A leap second written as 60 is
    // refused as well.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    // The offset is how far the wall clock runs ahead of UTC, so it is subtracted: 09:30 at +02:00
    // becomes 07:30 UTC.
    return Instant(sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) + microseconds(micros) - *offset);
}

std::string iso_with_offset(Instant instant, std::chrono::minutes offset) {
    using namespace std::chrono;
    const auto wall = instant + offset;
    // floor rounds towards the past, so the time of day stays non-negative before 1970 too: one
    // second before the epoch is 1969-12-31 at 23:59:59.
    const auto day = floor<days>(wall);
    const year_month_day ymd(day);
    const hh_mm_ss hms(wall - day);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                   hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    // Padding keeps the leading zeros of the fraction: a count of 5000 is written ".005000".
    if (hms.subseconds().count() != 0) text += fmt::format(".{:06}", hms.subseconds().count());
    const auto total = offset.count();
    // The sign is written apart from the digits, since / and % on a negative total would carry it
    // into both parts. -90 gives "-01:30", and -30 keeps its minus in "-00:30".
    const auto magnitude = total < 0 ? -total : total;
    text += fmt::format("{}{:02}:{:02}", total < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string iso_utc(Instant instant) { return iso_with_offset(instant, std::chrono::minutes(0)); }

std::string iso_local(Instant instant, const scheduler::TimeZone* zone) {
    // The zone must not be null here, unlike in local_date. The offset is asked for at this
    // instant, so it follows daylight saving time.
    const auto offset = zone->offset_at(std::chrono::floor<std::chrono::seconds>(instant));
    return iso_with_offset(instant, std::chrono::duration_cast<std::chrono::minutes>(offset));
}

std::chrono::year_month_day local_date(Instant instant, const scheduler::TimeZone* zone) {
    auto wall = instant.time_since_epoch();
    // The shift comes before the cut to days: 22:30 UTC in a zone at +02:00 is already the next
    // day.
    if (zone) wall += zone->offset_at(std::chrono::floor<std::chrono::seconds>(instant));
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::sys_time(wall)));
}

std::string date_text(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace zorvel::scheduling
