#pragma once
//! The one UTF-8 decoder: what JSON answers, file names and sort keys are made from.

#include <cstddef>
#include <string_view>

namespace zorvel::text {

struct Utf8Sequence {
    /// U+FFFD when the bytes form no sequence (a stray continuation byte, a lead byte that
    /// starts none, a sequence cut short or broken by a byte that does not continue it).
    char32_t code_point = 0xFFFD;
    /// Bytes the sequence takes: 1 when they form none, so a reader moves on one byte at a time.
    std::size_t length = 1;
    /// False as well for a sequence of the right shape that Unicode forbids: an overlong form, a
    /// UTF-16 surrogate, a value past U+10FFFF. Its value is still decoded, for callers that take
    /// such a sequence for the character it spells.
    bool well_formed = false;
};

/// The sequence starting at `at` (< text.size()).
Utf8Sequence decode_utf8(std::string_view text, std::size_t at);

}  // namespace zorvel::text
