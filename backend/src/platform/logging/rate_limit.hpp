#pragma once
//! Keeps a source that repeats itself (a client sending thousands of bad commands a second, an
//! accept loop out of descriptors) from flooding the technical log and rotating its history away.
//!
//! Each key (what repeats and who repeats it) may write `burst` lines per `interval`; later lines
//! of that interval are counted, and the next line written for the key says how many were left out.

#include <spdlog/logger.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvel::logging {

class RateLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RateLimit(std::size_t burst = 5, std::chrono::steady_clock::duration interval = std::chrono::seconds(10),
                       Clock clock = [] { return std::chrono::steady_clock::now(); });

    struct Decision {
        bool write = false;
        std::size_t dropped = 0;  // lines of this key left out since the last one written
    };
    /// Safe from any thread.
    Decision admit(std::string_view key);

private:
    struct Window {
        std::chrono::steady_clock::time_point start;
        std::size_t written = 0;
        std::size_t dropped = 0;
    };
    void forget_quiet_keys(std::chrono::steady_clock::time_point now);

    std::size_t burst_;
    std::chrono::steady_clock::duration interval_;
    Clock clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

/// Writes `message` at `level` when `limit` admits `key`, followed by the count of lines left out.
void log_limited(spdlog::logger& logger, spdlog::level::level_enum level, RateLimit& limit, std::string_view key,
                 std::string_view message);

}  // namespace zorvel::logging
