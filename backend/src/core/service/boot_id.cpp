/*
 * Draws 16 random bytes, marks them as a UUID and writes them as hexadecimal without dashes; the
 * first call of current_boot_id keeps its draw for the life of the process.
 */
#include "core/service/boot_id.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace zorvel::core {

std::string random_uuid_hex() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = device();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // 0xAB becomes 0x4B, so the 13th character is a 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (auto b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
    return text;
}

const std::string& current_boot_id() {
    // Initialised once, even when several threads make the first call together.
    static const std::string id = random_uuid_hex();
    return id;
}

}  // namespace zorvel::core
