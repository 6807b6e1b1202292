/*
 * Builds the radio's draw functions as closures over a shared 64-bit Mersenne Twister; the seeded
 * and entropy variants differ only in how that engine is seeded. The engine has no lock of its
 * own, so a source drawn from several threads must first be wrapped by the synchronizing one.
 */
#include "radio/random_source.hpp"

#include <memory>
#include <mutex>
#include <random>
#include <utility>

namespace zorvel::radio {

namespace {
RandomSource source_over(std::shared_ptr<std::mt19937_64> engine) {
    // Shared so that copies of the source continue one sequence instead of repeating it.
    return [engine = std::move(engine)](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(*engine);
    };
}
}  // namespace

RandomSource seeded_random_source(std::uint64_t seed) { return source_over(std::make_shared<std::mt19937_64>(seed)); }

RandomSource entropy_random_source() {
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device()};
    return source_over(std::make_shared<std::mt19937_64>(seeds));
}

RandomSource synchronized_random_source(RandomSource source) {
    // The mutex is held by shared_ptr because std::function needs a copyable closure, and so that
    // copies lock the same one.
    return [source = std::move(source), mutex = std::make_shared<std::mutex>()](std::size_t bound) {
        std::lock_guard lock(*mutex);
        return source(bound);
    };
}

// An answer already in range is unchanged; with bound 5, an answer of 7 becomes 2.
std::size_t draw_below(const RandomSource& random, std::size_t bound) { return random(bound) % bound; }

}  // namespace zorvel::radio
