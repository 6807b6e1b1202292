/*
 * Builds random identifiers as hexadecimal text from a generator kept per thread, so concurrent
 * callers share no state and need no lock.
 */
#include "media/random_id.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace zorvel::media {

std::string random_hex_id() {
    // Each thread draws from its own engine, seeded once from the system's entropy source.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    // Two 64-bit draws fill the 16 bytes, lowest byte of each draw first.
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word = engine();
        for (std::size_t j = 0; j < 8; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    // Keeps the low four bits and forces the high ones: 0xAB becomes 0x4B, so the 13th digit is
    // always 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (const auto byte : bytes) {
        // High half first: 0x4B gives "4b".
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

}  // namespace zorvel::media
