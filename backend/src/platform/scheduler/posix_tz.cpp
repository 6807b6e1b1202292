/*
 * Turns a POSIX TZ string such as CET-1CEST,M3.5.0/2,M10.5.0/3 into offsets and two yearly change
 * dates, then tells which offset holds at an instant. parse_posix_tz() makes a single pass from
 * left to right through a Reader, and malformed or leftover text yields nullopt rather than a
 * partial result. PosixTz::offset_at() works from the parsed rules alone: day_of() places them in
 * the year concerned, and the two changes are compared with the instant in UTC.
 */
#include "platform/scheduler/posix_tz.hpp"

#include <cctype>

namespace zorvel::scheduler {

using std::chrono::seconds;
using std::chrono::sys_days;

namespace {

// A cursor over the text that never steps back: a method that fails may already have consumed
// characters, so callers must give up rather than try another form.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool done() const { return at_ >= text_.size(); }
    // The '\0' at the end matches no digit, letter or separator, so the scanning loops stop there
    // without a bounds check of their own.
    char peek() const { return done() ? '\0' : text_[at_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }

    // "<+0330>" or at least three letters.
    bool name() {
        if (take('<')) {
            const auto end = text_.find('>', at_);
            // At least three characters are required between the brackets; which ones they are is
            // not checked.
            if (end == std::string_view::npos || end - at_ < 3) return false;
            at_ = end + 1;
            return true;
        }
        const auto start = at_;
        while (std::isalpha(static_cast<unsigned char>(peek()))) ++at_;
        return at_ - start >= 3;
    }

    // The digit limit keeps value from overflowing and leaves further digits unread: number(2) on
    // "123" gives 12, and the '3' then fails whatever is expected next.
    std::optional<int> number(int max_digits) {
        int value = 0, digits = 0;
        while (digits < max_digits && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (text_[at_++] - '0');
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        return value;
    }

    // [+-]hh[:mm[:ss]], hours up to 167 as zone files of version 3 allow.
    std::optional<seconds> clock_time() {
        int sign = 1;
        if (take('-')) sign = -1;
        else take('+');
        const auto hours = number(3);
        if (!hours || *hours > 167) return std::nullopt;
        int minutes = 0, secs = 0;
        if (take(':')) {
            const auto m = number(2);
            if (!m || *m > 59) return std::nullopt;
            minutes = *m;
            if (take(':')) {
                const auto s = number(2);
                if (!s || *s > 59) return std::nullopt;
                secs = *s;
            }
        }
        // The sign covers the whole time, not just the hours: "-3:30" gives -(10800 + 1800) =
        // -12600 seconds.
        return seconds(sign * (*hours * 3600 + minutes * 60 + secs));
    }

    // Accepts three forms: Mm.w.d (M3.5.0 is the last Sunday of March), Jn with n from 1 to 365,
    // and plain n from 0 to 365. Without a "/time" part, rule.time keeps its default.
    std::optional<TzDateRule> date_rule() {
        TzDateRule rule;
        if (take('M')) {
            const auto m = number(2);
            if (!m || *m < 1 || *m > 12 || !take('.')) return std::nullopt;
            const auto w = number(1);
            if (!w || *w < 1 || *w > 5 || !take('.')) return std::nullopt;
            const auto d = number(1);
            if (!d || *d > 6) return std::nullopt;
            rule.kind = TzDateRule::Kind::month_week_day;
            rule.month = *m;
            rule.week = *w;
            rule.weekday = *d;
        } else {
            const bool julian = take('J');
            const auto n = number(3);
            if (!n || (julian && (*n < 1 || *n > 365)) || (!julian && *n > 365)) return std::nullopt;
            rule.kind = julian ? TzDateRule::Kind::julian_no_leap : TzDateRule::Kind::zero_based;
            rule.day = *n;
        }
        if (take('/')) {
            // The time may be negative or exceed 24 hours, which moves the change to another day:
            // "/-1" means 23:00 the day before.
            const auto time = clock_time();
            if (!time) return std::nullopt;
            rule.time = *time;
        }
        return rule;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Gives midnight of the rule's day with no zone applied; the caller adds the time and subtracts
// the offset.
sys_days day_of(const TzDateRule& rule, std::chrono::year year) {
    using namespace std::chrono;
    const sys_days first_of_year{year / January / 1};
    switch (rule.kind) {
        case TzDateRule::Kind::julian_no_leap:
            // Jn never counts 29 February, so days from 60 on shift by one in leap years: J60 is 1
            // March every year.
            return first_of_year + days(rule.day - 1 + (year.is_leap() && rule.day >= 60 ? 1 : 0));
        case TzDateRule::Kind::zero_based:
            // Here 29 February does count: 59 is that day in a leap year and 1 March otherwise.
            return first_of_year + days(rule.day);
        case TzDateRule::Kind::month_week_day: {
            const sys_days first{year / month(static_cast<unsigned>(rule.month)) / 1};
            const auto first_weekday = static_cast<int>(weekday(first).c_encoding());
            // For M10.5.0 in 2024, 1 October is a Tuesday (2), so the first Sunday is 5 days on,
            // the 6th. Four weeks more give 3 November, past the month's end, and the loop below
            // steps back to 27 October.
            sys_days day = first + days((rule.weekday - first_weekday + 7) % 7 + 7 * (rule.week - 1));
            // Week 5 means the last such weekday, which may be in the fourth week.
            const sys_days last{year / month(static_cast<unsigned>(rule.month)) / std::chrono::last};
            while (day > last) day -= days(7);
            return day;
        }
    }
    return first_of_year;
}

}  // namespace

std::optional<PosixTz> parse_posix_tz(std::string_view text) {
    Reader in(text);
    PosixTz tz;
    // Zone names are only checked for form; their text is not kept.
    if (!in.name()) return std::nullopt;
    const auto std_offset = in.clock_time();
    if (!std_offset) return std::nullopt;
    // TZ strings count hours west of Greenwich; offsets here count them east.
    tz.std_offset = -*std_offset;
    if (in.done()) return tz;
    if (!in.name()) return std::nullopt;
    // Daylight-saving time is one hour ahead unless an offset follows its name: CET-1CEST gives +1
    // h and +2 h.
    PosixTz::Dst dst{.offset = tz.std_offset + std::chrono::hours(1), .start = {}, .end = {}};
    if (in.peek() != ',' && !in.done()) {
        const auto offset = in.clock_time();
        if (!offset) return std::nullopt;
        dst.offset = -*offset;
    }
    if (in.take(',')) {
        const auto start = in.date_rule();
        if (!start || !in.take(',')) return std::nullopt;
        const auto end = in.date_rule();
        if (!end) return std::nullopt;
        dst.start = *start;
        dst.end = *end;
    } else {
        // No rule: the one POSIX leaves to the implementation, the United States' since 2007.
        dst.start = {.kind = TzDateRule::Kind::month_week_day, .month = 3, .week = 2, .weekday = 0};
        dst.end = {.kind = TzDateRule::Kind::month_week_day, .month = 11, .week = 1, .weekday = 0};
    }
    // Text left after a complete rule rejects the whole string.
    if (!in.done()) return std::nullopt;
    tz.dst = dst;
    return tz;
}

seconds PosixTz::offset_at(std::chrono::sys_seconds instant) const {
    if (!dst) return std_offset;
    using namespace std::chrono;
    // The year is the local one in standard time: at +1 h, 23:30 UTC on 31 December already
    // belongs to the next year's rules.
    const auto year = year_month_day(floor<days>(instant + std_offset)).year();
    // Start is written in standard time, end in daylight-saving time.
    const sys_seconds start{day_of(dst->start, year) + dst->start.time - std_offset};
    // With the CET example in 2024, start is 31 March 02:00 - 1 h and end is 27 October 03:00 - 2
    // h, both 01:00 UTC.
    const sys_seconds end{day_of(dst->end, year) + dst->end.time - dst->offset};
    // When start falls after end, as in the southern hemisphere, daylight-saving time spans the
    // new year, so the test excludes the standard period between end and start. Either way the
    // start instant belongs to daylight-saving time and the end instant to standard time.
    const bool in_dst = start <= end ? (start <= instant && instant < end) : !(end <= instant && instant < start);
    return in_dst ? dst->offset : std_offset;
}

}  // namespace zorvel::scheduler
