/*
 * Pins down how one UTF-8 sequence is decoded from a given offset of a text. A table covers the
 * edges of each sequence length, the values that Unicode forbids and the bytes that form no
 * sequence, and one loop compares code point, length and well-formedness for each row. A second
 * test moves the offset and shortens the text, to show that decoding stops at the end of the view.
 */
#include "platform/text/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using zorvel::text::decode_utf8;

namespace {

struct Case {
    const char* name;
    // A std::string and not a C string, so that the NUL case keeps its one byte.
    std::string bytes;
    char32_t code_point;
    std::size_t length;
    // Needed beside the code point: U+FFFD is the answer for a broken sequence, with length 1 and
    // false, but also for the well-formed bytes EF BF BD, with length 3 and true.
    bool well_formed;
};

}  // namespace

// Each case is the sequence at the start of the bytes; what follows must never be taken with it.
TEST(Utf8, DecodesTheSequenceAtTheStart) {
    // Worked example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, "é", with length 2, and the "x" after
    // it is left alone. C1 BF gives (1 << 6) | 0x3F = 0x7F, which fits in one byte and so is
    // overlong. Literals such as "\xC3" "A" are split because a hex escape would otherwise swallow
    // the "A" as another digit.
    const Case cases[] = {
        // Well formed, at the edges of each length.
        {"one byte", "A", U'A', 1, true},
        {"NUL", std::string(1, '\0'), 0, 1, true},
        {"last of one byte", "\x7F", 0x7F, 1, true},
        {"first of two bytes", "\xC2\x80", 0x80, 2, true},
        {"two bytes", "\xC3\xA9x", U'é', 2, true},
        {"last of two bytes", "\xDF\xBF", 0x7FF, 2, true},
        {"first of three bytes", "\xE0\xA0\x80", 0x800, 3, true},
        {"three bytes", "\xE6\x9D\xB1", U'東', 3, true},
        {"before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
        {"after the surrogates", "\xEE\x80\x80", 0xE000, 3, true},
        {"replacement character itself", "\xEF\xBF\xBD", 0xFFFD, 3, true},
        {"first of four bytes", "\xF0\x90\x80\x80", 0x10000, 4, true},
        {"four bytes", "\xF0\x9F\x8E\xB5", U'🎵', 4, true},
        {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        // The right shape, forbidden by Unicode: decoded, not well formed.
        {"overlong slash in two", "\xC0\xAF", U'/', 2, false},
        {"overlong in two", "\xC1\xBF", 0x7F, 2, false},
        {"overlong in three", "\xE0\x80\xAF", U'/', 3, false},
        {"overlong in three at the edge", "\xE0\x9F\xBF", 0x7FF, 3, false},
        {"overlong in four", "\xF0\x80\x80\xAF", U'/', 4, false},
        {"overlong in four at the edge", "\xF0\x8F\xBF\xBF", 0xFFFF, 4, false},
        {"first surrogate", "\xED\xA0\x80", 0xD800, 3, false},
        {"last surrogate", "\xED\xBF\xBF", 0xDFFF, 3, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0x110000, 4, false},
        {"lead byte past F4", "\xF7\xBF\xBF\xBF", 0x1FFFFF, 4, false},
        // No sequence: U+FFFD, one byte.
        {"continuation byte alone", "\x80", 0xFFFD, 1, false},
        {"last continuation byte alone", "\xBF", 0xFFFD, 1, false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0xFFFD, 1, false},
        {"byte FF", "\xFF", 0xFFFD, 1, false},
        {"two bytes cut short", "\xC3", 0xFFFD, 1, false},
        {"three bytes cut short", "\xE2\x82", 0xFFFD, 1, false},
        {"four bytes cut short", "\xF0\x9F\x8E", 0xFFFD, 1, false},
        {"broken by an ASCII byte", "\xC3" "A", 0xFFFD, 1, false},
        {"broken by a lead byte", "\xE2\x82\xC3\xA9", 0xFFFD, 1, false},
        {"broken at the last byte", "\xF0\x9F\x8E" "A", 0xFFFD, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = decode_utf8(c.bytes, 0);
        // Compared as plain integers, so that a failure prints numbers and not characters.
        EXPECT_EQ(static_cast<std::uint32_t>(got.code_point), static_cast<std::uint32_t>(c.code_point));
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.well_formed, c.well_formed);
    }
}

TEST(Utf8, DecodesAtAnOffsetAndStopsAtTheEndOfTheText) {
    // Offsets: "a" at 0, "é" at 1 and 2, then at 3 and 4 the first two bytes of a three-byte
    // sequence.
    const std::string text = "a\xC3\xA9\xE2\x82";
    EXPECT_EQ(decode_utf8(text, 1).code_point, U'é');
    EXPECT_EQ(decode_utf8(text, 1).length, 2u);
    // The sequence at 3 would need a byte past the end.
    EXPECT_EQ(decode_utf8(text, 3).code_point, 0xFFFDu);
    // A length of 1 on failure lets a caller step past the bad byte and go on.
    EXPECT_EQ(decode_utf8(text, 3).length, 1u);
    // The view ends after C3. The byte A9 still follows in memory but lies outside the view, so it
    // must not complete the sequence.
    EXPECT_EQ(decode_utf8(std::string_view(text).substr(0, 2), 1).length, 1u);
}
