/*
 * Compares a writer that emits JSON call by call with nlohmann's dump of an equal document, byte
 * for byte. Calls follow the nesting of the text: each begin has its end, and inside an object a
 * key comes before each value. The writer places the commas itself, so the tests never write one.
 * Numbers that JSON lacks and broken UTF-8 are compared with literal texts instead.
 */
#include "platform/http/json_text_writer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using zorvel::http::JsonTextWriter;
using ordered_json = nlohmann::ordered_json;

namespace {

// Compact output on one line, with non-ASCII letters left as they are; the replace handler puts
// U+FFFD for invalid UTF-8 where the default would throw.
std::string dumped(const ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The listings written member by member must read exactly like the documents other routes print.
TEST(JsonTextWriter, WritesWhatADocumentDumpWrites) {
    const std::string texts[] = {"", "plain", "quote \" and \\ back", "tab\tline\nreturn\r", "\b\f\x01\x1f\x7f",
                                 "été – 東京 🎵", "</script><b>x</b>", "slash /"};
    // Whole doubles keep their fraction in a dump, 180.0 and not 180, and negative zero keeps its
    // sign; very large and very small values take an exponent.
    const double numbers[] = {0.0, -0.0, 180.0, 0.1, 123.456, 1e-7, 1e21, 2.5e-300, -42.0, 1.0 / 3};
    // The smallest int64 has no positive counterpart, so its digits cannot be obtained by simply
    // negating it.
    const std::int64_t integers[] = {0, -1, 42, std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()};

    // One outer array holds everything, so the commas between objects, numbers and nested arrays
    // are compared as well.
    JsonTextWriter out;
    ordered_json expected = ordered_json::array();
    out.begin_array();
    for (const auto& t : texts) {
        out.begin_object();
        // Each text serves as key and as value, since both need the same escaping.
        out.key(t).string(t);
        out.key("k").string_or_null(std::nullopt);
        out.end_object();
        expected.push_back(ordered_json{{t, t}, {"k", nullptr}});
    }
    for (const double d : numbers) {
        out.number(d);
        expected.push_back(d);
    }
    for (const auto i : integers) {
        out.number(i);
        expected.push_back(i);
    }
    // An empty array followed by another element: the comma must come after the closing bracket,
    // with none inside.
    out.begin_array();
    out.end_array();
    expected.push_back(ordered_json::array());
    out.begin_object();
    out.key("a").boolean(true);
    out.key("b").boolean(false);
    out.key("c").begin_array();
    out.null();
    out.number_or_null(std::optional<std::int64_t>{7});
    out.number_or_null(std::optional<double>{});
    out.end_array();
    out.end_object();
    expected.push_back(ordered_json{{"a", true}, {"b", false}, {"c", {nullptr, 7, nullptr}}});
    out.end_array();

    EXPECT_EQ(out.text(), dumped(expected));
}

TEST(JsonTextWriter, NumbersJsonCannotHoldAreNull) {
    JsonTextWriter out;
    out.begin_array();
    out.number(std::numeric_limits<double>::infinity());
    out.number(std::nan(""));
    out.end_array();
    EXPECT_EQ(out.text(), "[null,null]");
}

// Tags read from files may hold anything; the answer must stay valid JSON and keep the good text.
TEST(JsonTextWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Each rejected byte yields its own U+FFFD (EF BF BD): the three bytes of the surrogate give
    // three. Literals are split before "b" because a hex escape would take that letter as a digit.
    const Case cases[] = {
        {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},                  // a byte that never starts a sequence
        {"\xC3", "\"\xEF\xBF\xBD\""},                              // cut short at the end
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},              // overlong "/"
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a UTF-16 surrogate
        {"\xF4\x90\x80\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""},  // past U+10FFFF
        {"ok \xC3\xA9", "\"ok \xC3\xA9\""},
    };
    for (const auto& c : cases) {
        JsonTextWriter out;
        out.string(c.input);
        EXPECT_EQ(out.text(), c.expected) << c.input;
        EXPECT_NO_THROW((void)ordered_json::parse(out.text())) << c.input;
    }
}
