#pragma once
//! How long the watched folders wait: for a dropped entry to settle, and before trying again a
//! folder that cannot be watched. Tests shorten both.

#include "media/watched/size_settling.hpp"

#include <chrono>

namespace zorvel::media {

struct WatchTiming {
    SettlingRules settling;
    std::chrono::milliseconds retry_interval{5000};
};

}  // namespace zorvel::media
