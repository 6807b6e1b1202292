#pragma once
//! A time zone read from the system's compiled zone files, one file for the zone in use: loading the
//! whole zone database for one zone cost a fifth of a second at start on a cold disk.

#include "platform/scheduler/posix_tz.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::scheduler {

/// Local wall-clock time, seconds since 1970-01-01 00:00 of the zone's calendar.
using LocalSeconds = std::chrono::local_seconds;

class TimeZone {
public:
    /// Reads a compiled zone file (TZif, versions 1 to 4); throws std::runtime_error when it is not one.
    static TimeZone from_tzif(std::string name, std::string_view bytes);
    /// A zone that keeps one offset for ever.
    static TimeZone fixed(std::string name, std::chrono::seconds offset);

    const std::string& name() const { return name_; }
    /// The zone's offset from UTC at an instant, east positive.
    std::chrono::seconds offset_at(std::chrono::sys_seconds instant) const;
    LocalSeconds to_local(std::chrono::sys_seconds instant) const {
        return LocalSeconds((instant + offset_at(instant)).time_since_epoch());
    }
    /// The instant of a wall-clock time. A time skipped when the clocks go forward gives the instant
    /// they jump; a time that happens twice when they go back gives its first occurrence.
    std::chrono::sys_seconds first_instant_of(LocalSeconds local) const;

private:
    std::string name_;
    std::vector<std::int64_t> transitions_;       // instants, seconds since the epoch, ascending
    std::vector<std::uint8_t> transition_types_;  // index into offsets_, one per transition
    std::vector<std::int32_t> offsets_;           // of each local time type, east positive
    std::optional<PosixTz> rule_;                 // after the last transition
};

/// The zone of that name from the system's zone files ($TZDIR or /usr/share/zoneinfo), read once
/// and kept for the process; nullptr when the name is not a zone (or tries to leave the folder).
const TimeZone* locate_zone(std::string_view name);

/// The zone of /etc/localtime; UTC when there is none.
const TimeZone* system_zone();

}  // namespace zorvel::scheduler
