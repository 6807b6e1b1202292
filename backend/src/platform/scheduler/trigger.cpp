#include "platform/scheduler/trigger.hpp"

#include <date/tz.h>

#include <stdexcept>

namespace zorvel::scheduler {

std::optional<Instant> OneShotTrigger::first_at_or_after(Instant from) const {
    if (at_ < from) return std::nullopt;
    return at_;
}

WeeklyTrigger::WeeklyTrigger(std::set<int> days_of_week, int hour, int minute, const date::time_zone* zone)
    : hour_(hour), minute_(minute), zone_(zone) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) throw std::invalid_argument("heure hors limites");
    if (zone == nullptr) throw std::invalid_argument("fuseau horaire manquant");
    for (int day : days_of_week) {
        if (day < 0 || day > 6) throw std::invalid_argument("jour de semaine hors limites");
        days_[static_cast<std::size_t>(day)] = true;
    }
}

namespace {

/// The instant of a wall-clock time; see the class comment for the two daylight-saving days.
std::chrono::sys_seconds wall_clock_instant(const date::time_zone& zone, date::local_seconds local) {
    const auto info = zone.get_info(local);
    if (info.result == date::local_info::nonexistent) return info.second.begin;
    // Unique or ambiguous: `first` is the offset in force before any change, the earlier instant.
    return std::chrono::sys_seconds(local.time_since_epoch() - info.first.offset);
}

}  // namespace

std::optional<Instant> WeeklyTrigger::first_at_or_after(Instant from) const {
    const auto from_local = zone_->to_local(std::chrono::floor<std::chrono::seconds>(from));
    const auto first_day = std::chrono::floor<date::days>(from_local);
    // One day back covers a fire time of yesterday's date that the zone's offset moves past
    // midnight; eight days ahead always reach every weekday.
    for (int d = -1; d <= 8; ++d) {
        const date::local_days day = first_day + date::days(d);
        const unsigned iso = date::weekday(day).iso_encoding();  // 1 = Monday
        if (!days_[iso - 1]) continue;
        const auto local = day + std::chrono::hours(hour_) + std::chrono::minutes(minute_);
        const Instant at = wall_clock_instant(*zone_, date::local_seconds(local));
        if (at >= from) return at;
    }
    return std::nullopt;
}

}  // namespace zorvel::scheduler
