/*
 * Guards playback operations against unusable numbers, either by refusing a non-finite value with
 * a warning or by cutting a finite one to an integer range.
 */
#include "core/playback/number_input.hpp"

#include "platform/logging/logging.hpp"

#include <algorithm>
#include <cmath>

namespace zorvel::core {

bool accept_number(double value, std::string_view operation, std::string_view channel) {
    if (std::isfinite(value)) return true;
    logging::get("zorvel.playback")
        ->warn("Commande {} ignorée sur le canal '{}' : valeur numérique invalide ({})", operation, channel, value);
    return false;
}

// NaN would pass through std::clamp, so check finiteness first; lo must not exceed hi. Within
// 0..100, 99.9 gives 99 and 250.0 gives 100.
std::int64_t truncate_clamped(double value, std::int64_t lo, std::int64_t hi) {
    // Clamp before converting: a huge double has no int64 value.
    const double clamped = std::clamp(std::trunc(value), static_cast<double>(lo), static_cast<double>(hi));
    return static_cast<std::int64_t>(clamped);
}

}  // namespace zorvel::core
