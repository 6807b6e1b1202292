/*
 * Weighs every attempt against two tallies of failures, one for the sender's address and one for
 * all senders together. A caller asks check first, tries the secret, then reports the outcome
 * through failed or succeeded, since check itself records nothing. One mutex guards both tallies.
 */
#include "access/attempt_throttle.hpp"

#include <algorithm>

namespace zorvel::access {

namespace {

// Addresses kept at most; past it the oldest failures are forgotten (the overall count still holds
// everyone back).
constexpr std::size_t MAX_ADDRESSES = 4096;

}  // namespace

std::chrono::seconds AttemptThrottle::wait_after(int failures, int free) const {
    if (failures < free) return std::chrono::seconds(0);
    // With 3 free failures, the third gives 2^0 = 1 s and the fifth 2^2 = 4 s. Stopping at 20
    // doublings keeps the shift in range before longest_wait cuts the result.
    const int doublings = std::min(failures - free, 20);
    return std::min(std::chrono::seconds(std::int64_t{1} << doublings), limits_.longest_wait);
}

ThrottleVerdict AttemptThrottle::check(const std::string& address, db::Instant now) {
    const std::lock_guard lock(mutex_);
    if (overall_.count >= limits_.overall_lock) return {false, true, {}};
    const auto it = by_address_.find(address);
    const Failures mine = it == by_address_.end() ? Failures{} : it->second;
    if (mine.count >= limits_.lock_failures) return {false, true, {}};
    auto ready_at = mine.last + wait_after(mine.count, limits_.free_failures);
    ready_at = std::max(ready_at, overall_.last + wait_after(overall_.count, limits_.overall_free));
    if (now >= ready_at) return {};
    // Rounded up, so that waiting the announced seconds is enough even when a fraction was left.
    const auto left = std::chrono::ceil<std::chrono::seconds>(ready_at - now);
    return {false, false, std::max(left, std::chrono::seconds(1))};
}

void AttemptThrottle::failed(const std::string& address, db::Instant now) {
    const std::lock_guard lock(mutex_);
    // Only a new address needs room; one already tracked keeps its entry.
    if (by_address_.size() >= MAX_ADDRESSES && !by_address_.contains(address)) {
        const auto oldest = std::min_element(by_address_.begin(), by_address_.end(),
                                             [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        by_address_.erase(oldest);
    }
    auto& mine = by_address_[address];
    ++mine.count;
    mine.last = now;
    ++overall_.count;
    overall_.last = now;
}

void AttemptThrottle::succeeded(const std::string& address) {
    const std::lock_guard lock(mutex_);
    by_address_.erase(address);
}

void AttemptThrottle::lift() {
    const std::lock_guard lock(mutex_);
    by_address_.clear();
    overall_ = {};
}

}  // namespace zorvel::access
