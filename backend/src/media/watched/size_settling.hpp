#pragma once
//! When a dropped file or course folder has finished arriving: its size has stayed the same,
//! above zero, for a few checks in a row.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace zorvel::media {

struct SettlingRules {
    int stable_checks = 3;                               // equal readings in a row after the first
    std::chrono::milliseconds interval{1000};            // between two readings
    std::chrono::milliseconds unreadable_retry{500};     // after a reading that failed
    std::chrono::milliseconds timeout{300000};           // from the first reading
};

/// One look at a dropped entry.
struct SizeReading {
    enum class State { present, unreadable, gone } state = State::gone;
    std::uintmax_t size = 0;

    static SizeReading of_file(const std::filesystem::path& file);
    /// The summed size of the visible regular files directly inside the folder.
    static SizeReading of_folder(const std::filesystem::path& dir);
};

enum class SettleOutcome { settled, timed_out, gone };

/// The decision after each reading, without clocks or threads.
class SizeSettling {
public:
    explicit SizeSettling(SettlingRules rules) : rules_(rules) {}

    struct Next {
        std::optional<SettleOutcome> outcome;  // none: read again after `wait`
        std::chrono::milliseconds wait{0};
    };
    /// `elapsed` is the time since the first reading. An entry that is gone is not waited for:
    /// it was renamed, moved away or deleted, and a new event names it if it comes back.
    Next feed(const SizeReading& reading, std::chrono::milliseconds elapsed);

    std::uintmax_t last_size() const { return last_ < 0 ? 0 : static_cast<std::uintmax_t>(last_); }

private:
    SettlingRules rules_;
    std::intmax_t last_ = -1;
    int stable_ = 0;
};

}  // namespace zorvel::media
