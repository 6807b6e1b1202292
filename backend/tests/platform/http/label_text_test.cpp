/*
 * Checks that labels lose their direction controls and are cut by characters, and that characters
 * are counted as code points, not bytes.
 */
#include "platform/http/label_text.hpp"

#include <gtest/gtest.h>

using namespace zorvel::http;

TEST(LabelText, NamesFromFilesAreCutAtACharacterAndLoseDirectionControls) {
    // "ééé" cut at 2 keeps four of its six bytes. The lone E2 is also the first byte of the
    // removed controls, so a match must not read past the end.
    const struct {
        const char* name;
        std::string text;
        std::size_t max;
        std::string label;
    } cases[] = {
        {"short name", "Yoga du matin", 300, "Yoga du matin"},
        {"cut at the bound", "abcdef", 3, "abc"},
        {"cut never splits a letter", "ééé", 2, "éé"},
        {"cut after four-byte letters", "\U0001F3B5\U0001F3B5x", 2, "\U0001F3B5\U0001F3B5"},
        {"override and embedding", "\u202Elive\u202C", 300, "live"},
        {"every direction control", "a\u202Ab\u202Bc\u202Dd\u2066e\u2067f\u2068g\u2069", 300, "abcdefg"},
        {"marks that only hint stay", "a\u200Fb", 300, "a\u200Fb"},
        {"controls do not count toward the bound", "\u202E\u202E\u202Eabc", 3, "abc"},
        {"a lead byte at the end", "ab\xE2", 300, "ab\xE2"},
    };
    for (const auto& c : cases) EXPECT_EQ(bounded_label(c.text, c.max), c.label) << c.name;
    EXPECT_EQ(count_characters("é\U0001F3B5a"), 3u);
}
