#pragma once
//! Looking again until something holds, for the states no event announces: files another process
//! writes, a child reaped on another thread, a job list read through the API. Where an event can be
//! awaited (a message, a future, a held piece of work) or a clock injected, do that instead.

#include <algorithm>
#include <chrono>
#include <thread>
#include <type_traits>

namespace zorvel::test {

/// Between two looks: short beside any limit, long enough not to keep a busy machine busier.
inline constexpr std::chrono::milliseconds default_poll_pace{20};

/// Calls `look` until it answers something that tests true (a std::optional with a value, a true
/// bool) and returns that answer; an empty answer when `limit` passed first. It looks once more at
/// the limit, so a state reached during the last pause still counts. The limit only bounds a test
/// that would otherwise hang: make it generous, never part of what is tested.
template <typename Look>
auto poll_for(Look&& look, std::chrono::milliseconds limit, std::chrono::milliseconds pace = default_poll_pace)
    -> std::invoke_result_t<Look&> {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (auto found = look()) return found;
        const auto now = Clock::now();
        if (now >= deadline) return {};
        std::this_thread::sleep_for(std::min<Clock::duration>(pace, deadline - now));
    }
}

/// Calls `condition` until it holds; false when `limit` passed first (see poll_for).
template <typename Condition>
bool poll_until(Condition&& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds pace = default_poll_pace) {
    return poll_for([&] { return static_cast<bool>(condition()); }, limit, pace);
}

}  // namespace zorvel::test
