/*
 * Tries the zone named by TZ first and falls back to the system's; local_zone() keeps the
 * resulting pointer, so later changes to TZ have no effect.
 */
#include "platform/scheduler/local_zone.hpp"

#include "platform/logging/logging.hpp"

#include "platform/scheduler/time_zone.hpp"

#include <cstdlib>

namespace zorvel::scheduler {

const TimeZone* resolve_zone(const std::optional<std::string>& tz_value) {
    // TZ is honoured so that a test or an operator can pin the zone.
    if (tz_value && !tz_value->empty()) {
        std::string_view name = *tz_value;
        // ":Europe/Paris" is looked up as "Europe/Paris"; front() is valid because empty values
        // were ruled out above.
        if (name.front() == ':') name.remove_prefix(1);
        if (const auto* zone = locate_zone(name)) return zone;
        logging::get("zorvel.scheduler")->warn("Fuseau horaire TZ={} inconnu : fuseau du système utilisé", *tz_value);
    }
    return system_zone();
}

const TimeZone* local_zone() {
    // Initialised once even if several threads arrive together.
    static const TimeZone* const zone = [] {
        const char* tz = std::getenv("TZ");
        return resolve_zone(tz ? std::optional<std::string>(tz) : std::nullopt);
    }();
    return zone;
}

}  // namespace zorvel::scheduler
