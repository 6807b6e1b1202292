#include "platform/logging/rate_limit.hpp"

#include <fmt/format.h>

namespace zorvel::logging {

namespace {

// Keys carry client addresses: an unbounded set of them must not become an unbounded map.
constexpr std::size_t kMaxKeys = 4096;

}  // namespace

RateLimit::RateLimit(std::size_t burst, std::chrono::steady_clock::duration interval, Clock clock)
    : burst_(burst), interval_(interval), clock_(std::move(clock)) {}

RateLimit::Decision RateLimit::admit(std::string_view key) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    auto it = windows_.find(std::string(key));
    if (it == windows_.end()) {
        if (windows_.size() >= kMaxKeys) forget_quiet_keys(now);
        it = windows_.emplace(std::string(key), Window{now}).first;
    }
    auto& w = it->second;
    if (now - w.start >= interval_) {
        w.start = now;
        w.written = 0;
    }
    if (w.written >= burst_) {
        ++w.dropped;
        return {};
    }
    ++w.written;
    Decision decision{true, w.dropped};
    w.dropped = 0;
    return decision;
}

void RateLimit::forget_quiet_keys(std::chrono::steady_clock::time_point now) {
    std::erase_if(windows_, [&](const auto& entry) { return now - entry.second.start >= interval_; });
    // Every key active at once: start afresh rather than grow; only pending counts are lost.
    if (windows_.size() >= kMaxKeys) windows_.clear();
}

void log_limited(spdlog::logger& logger, spdlog::level::level_enum level, RateLimit& limit, std::string_view key,
                 std::string_view message) {
    const auto decision = limit.admit(key);
    if (!decision.write) return;
    if (decision.dropped == 0) {
        logger.log(level, message);
    } else {
        logger.log(level, fmt::format("{} ({} messages semblables omis)", message, decision.dropped));
    }
}

}  // namespace zorvel::logging
