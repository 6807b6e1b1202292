/*
 * Decodes one sequence: the lead byte fixes the length, each continuation byte adds six bits, and
 * the range checks set well_formed without discarding the value.
 */
#include "platform/text/utf8.hpp"

namespace zorvel::text {

Utf8Sequence decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    const std::size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() - at < length) return {};
    // Strips the length marker from the lead byte: for E2 82 AC it keeps 2, then the loop takes in
    // 02 and 2C, giving U+20AC.
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        code_point = (code_point << 6) | (byte(k) & 0x3F);
    }
    // The smallest value each length may carry: below it, a shorter sequence spells it.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    return {code_point, length, code_point >= kSmallest[length] && !surrogate && code_point <= 0x10FFFF};
}

}  // namespace zorvel::text
