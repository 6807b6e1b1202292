/*
 * Reads the system's wall clock, cut to the whole microseconds that Instant counts.
 */
#include "platform/scheduler/clock.hpp"

namespace zorvel::scheduler {

Instant SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace zorvel::scheduler
