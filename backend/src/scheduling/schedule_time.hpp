#pragma once
//! Instants of the schedules: reading date-times with or without offset, rendering them with an offset.

#include "core/db/time_text.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::scheduler {
class TimeZone;
}

namespace zorvel::scheduling {

using Instant = db::Instant;

/// A date-time read as a UTC instant: a value without offset is UTC (the stored form), a value
/// with "Z" or "±HH:MM" is converted. Accepts "YYYY-MM-DD", a "T" or space, "HH:MM[:SS[.f]]".
/// Nullopt when the text is not such a date-time.
std::optional<Instant> ensure_utc(std::string_view text);

/// ISO 8601 with the numeric offset, "2026-03-30T09:30:00+02:00"; the fraction only when non-zero.
std::string iso_with_offset(Instant instant, std::chrono::minutes offset);
std::string iso_utc(Instant instant);
/// The instant as the wall clock of `zone` shows it, with that date's offset.
std::string iso_local(Instant instant, const scheduler::TimeZone* zone);

/// The calendar date of the instant on the wall clock of `zone` (UTC when null).
std::chrono::year_month_day local_date(Instant instant, const scheduler::TimeZone* zone);
/// "YYYY-MM-DD".
std::string date_text(std::chrono::year_month_day date);

}  // namespace zorvel::scheduling
