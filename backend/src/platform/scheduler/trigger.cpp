/*
 * Works out fire times on demand and keeps no record of past ones: a call takes an instant and
 * gives the earliest fire time from it on. The weekly trigger turns the instant into a local date,
 * walks the dates around it in order and converts each candidate back through the zone.
 */
#include "platform/scheduler/trigger.hpp"

#include "platform/scheduler/time_zone.hpp"

#include <stdexcept>

namespace zorvel::scheduler {

std::optional<Instant> OneShotTrigger::first_at_or_after(Instant from) const {
    if (at_ < from) return std::nullopt;
    return at_;
}

WeeklyTrigger::WeeklyTrigger(std::set<int> days_of_week, int hour, int minute, const TimeZone* zone)
    : hour_(hour), minute_(minute), zone_(zone) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) throw std::invalid_argument("heure hors limites");
    if (zone == nullptr) throw std::invalid_argument("fuseau horaire manquant");
    for (int day : days_of_week) {
        if (day < 0 || day > 6) throw std::invalid_argument("jour de semaine hors limites");
        days_[static_cast<std::size_t>(day)] = true;
    }
}

std::optional<Instant> WeeklyTrigger::first_at_or_after(Instant from) const {
    using namespace std::chrono;
    const auto from_local = zone_->to_local(floor<seconds>(from));
    const auto first_day = floor<days>(from_local);
    // One day back covers a fire time of yesterday's date that the zone's offset moves past
    // midnight; eight days ahead always reach every weekday.
    for (int d = -1; d <= 8; ++d) {
        const local_days day = first_day + days(d);
        const unsigned iso = weekday(day).iso_encoding();  // 1 = Monday
        if (!days_[iso - 1]) continue;
        const local_seconds local = day + hours(hour_) + minutes(minute_);
        const Instant at = zone_->first_instant_of(local);
        // Compares with the unrounded instant: asked on a Monday at 09:00:00.5 for Mondays at
        // 09:00, d = 0 is already past and d = 7 answers.
        if (at >= from) return at;
    }
    // Reached when no weekday was chosen.
    return std::nullopt;
}

}  // namespace zorvel::scheduler
