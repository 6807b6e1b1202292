#pragma once
//! Waiting until a folder dropped into a watched folder has been copied in completely.

#include <filesystem>
#include <functional>

namespace zorvel::media {

/// The time source of the wait; tests drive both by hand.
struct SettleClock {
    std::function<double()> now;          // seconds on a monotonic clock
    std::function<void(double)> sleep;    // waits that many seconds
    static SettleClock steady();
};

/// True once the total size of the visible regular files directly inside `dir` has stayed the
/// same, above zero, for `stable_secs` checks one second apart; false when `timeout` seconds
/// pass first. A folder that does not exist (yet) or cannot be read is checked again 0.5 s later.
bool wait_for_folder_to_stabilize(const std::filesystem::path& dir, int stable_secs = 3, double timeout = 300,
                                  const SettleClock& clock = SettleClock::steady());

}  // namespace zorvel::media
