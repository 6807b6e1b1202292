#pragma once
//! The random draws of the radio (play-order permutations, announcement choices), injectable for tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zorvel::radio {

/// Answers a uniformly drawn integer in 0 .. bound - 1; only called with a bound of at least 1.
using RandomSource = std::function<std::size_t(std::size_t bound)>;

/// A reproducible source: the same seed gives the same draws.
RandomSource seeded_random_source(std::uint64_t seed);
/// A source seeded from the operating system's entropy, for the running service.
RandomSource entropy_random_source();

/// The draws of `source`, one at a time whichever threads ask (radio commands draw on the worker pool).
RandomSource synchronized_random_source(RandomSource source);

/// One draw in 0 .. bound - 1 (bound >= 1); a source answering out of range is folded back into it.
std::size_t draw_below(const RandomSource& random, std::size_t bound);

/// Uniform permutation (Fisher-Yates) of the elements of `array` from position `first` to its end; the
/// elements before `first` keep their places.
template <typename T>
void shuffle_from(std::vector<T>& array, std::size_t first, const RandomSource& random) {
    for (std::size_t end = array.size(); end > first + 1; --end) {
        const std::size_t pick = first + draw_below(random, end - first);
        std::swap(array[end - 1], array[pick]);
    }
}

}  // namespace zorvel::radio
