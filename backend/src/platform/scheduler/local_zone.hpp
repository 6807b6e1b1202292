#pragma once
//! The machine's time zone, in which weekly times are wall-clock times.

#include <optional>
#include <string>

namespace date {
class time_zone;
}

namespace zorvel::scheduler {

/// The zone named by a TZ value (a leading ':' is allowed), or the one of /etc/localtime when the
/// value is absent, empty or names no zone of the database (a warning is logged then).
const date::time_zone* resolve_zone(const std::optional<std::string>& tz_value);

/// The machine's zone, decided at the first call from the TZ variable and kept for the process.
const date::time_zone* local_zone();

}  // namespace zorvel::scheduler
