#include "platform/scheduler/local_zone.hpp"

#include "platform/logging/logging.hpp"

#include <date/tz.h>

#include <cstdlib>

namespace zorvel::scheduler {

const date::time_zone* resolve_zone(const std::optional<std::string>& tz_value) {
    // date's current_zone() reads /etc/localtime only; TZ has to be honoured by hand so that a
    // test or an operator can pin the zone.
    if (tz_value && !tz_value->empty()) {
        std::string name = *tz_value;
        if (name.front() == ':') name.erase(0, 1);
        try {
            return date::locate_zone(name);
        } catch (const std::exception& e) {
            logging::get("zorvel.scheduler")
                ->warn("Fuseau horaire TZ={} inconnu ({}) : fuseau du système utilisé", *tz_value, e.what());
        }
    }
    return date::current_zone();
}

const date::time_zone* local_zone() {
    static const date::time_zone* const zone = [] {
        const char* tz = std::getenv("TZ");
        return resolve_zone(tz ? std::optional<std::string>(tz) : std::nullopt);
    }();
    return zone;
}

}  // namespace zorvel::scheduler
