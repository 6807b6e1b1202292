#pragma once
//! The machine's time zone, in which weekly times are wall-clock times.

#include <optional>
#include <string>

namespace zorvel::scheduler {

class TimeZone;

/// The zone named by a TZ value (a leading ':' is allowed), or the one of /etc/localtime when the
/// value is absent, empty or names no zone of the database (a warning is logged then).
const TimeZone* resolve_zone(const std::optional<std::string>& tz_value);

/// The machine's zone, decided at the first call from the TZ variable and kept for the process.
const TimeZone* local_zone();

}  // namespace zorvel::scheduler
