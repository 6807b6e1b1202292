#pragma once
//! Instants as the tables store them (UTC text without zone) and as JSON shows them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::db {

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

/// "YYYY-MM-DD HH:MM:SS.ffffff" in UTC: the stored form of every timestamp column.
std::string format_stored_time(Instant instant);
std::string utc_now_text();

/// Reads a stored instant ("YYYY-MM-DD HH:MM:SS[.f…]", a "T" separator and a trailing "Z" or
/// "+00:00" are accepted). Nullopt when the text is not such an instant.
std::optional<Instant> parse_stored_time(std::string_view text);

/// The stored instant in ISO 8601 with the UTC offset, "2026-12-15T09:30:00.123456+00:00";
/// the fraction is left out when it is zero. Text that is not an instant is returned unchanged.
std::string iso_utc(std::string_view stored);
/// The same with the UTC designator, "2026-12-15T09:30:00.123456Z", as JavaScript's Date writes it.
std::string iso_utc_z(std::string_view stored);

}  // namespace zorvel::db
