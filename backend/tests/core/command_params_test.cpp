// How cinema and radio commands read their numbers: one reader, two named rules.
#include "core/playback/command_params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::core {
namespace {

using nlohmann::ordered_json;

// What one value reads as under each rule set; nullopt means the message is refused.
struct NumberCase {
    ordered_json value;
    std::optional<double> cinema;
    std::optional<double> radio;
};

// Kept apart from NumberCase because a double cannot hold every int64: 9223372036854775807 would
// be rounded to 2^63 and the comparison would prove nothing.
struct IntegerCase {
    ordered_json value;
    std::optional<std::int64_t> cinema;
    std::optional<std::int64_t> radio;
};

// Puts the value under the key x and reads it back, turning a ParamError into nullopt. The default
// of -1 is expected by no case in the table, so a value wrongly taken as absent would fail the
// test.
std::optional<double> read_number(const ordered_json& value, ParamRules rules) {
    const ordered_json params{{"x", value}};
    try {
        return CommandParams(params, rules).number("x", -1);
    } catch (const ParamError&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> read_integer(const ordered_json& value, ParamRules rules) {
    const ordered_json params{{"x", value}};
    try {
        return CommandParams(params, rules).integer("x", -1);
    } catch (const ParamError&) {
        return std::nullopt;
    }
}

TEST(CommandParams, NumbersUnderEachRuleSet) {
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers may come as text, with spaces around them, a sign or an exponent. The two rule sets
    // part on truth values and infinity, which the cinema accepts and the radio refuses. Blank
    // text, null, arrays and objects are refused by both, not replaced by the default.
    const std::vector<NumberCase> cases = {
        {12, 12.0, 12.0},
        {-0.5, -0.5, -0.5},
        {" 42.5 ", 42.5, 42.5},
        {"+3", 3.0, 3.0},
        {"1e3", 1000.0, 1000.0},
        {true, 1.0, std::nullopt},
        {false, 0.0, std::nullopt},
        {"inf", inf, std::nullopt},
        {"12s", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
        {ordered_json::array(), std::nullopt, std::nullopt},
        {ordered_json::object(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_number(c.value, CINEMA_PARAM_RULES), c.cinema) << "cinema " << c.value.dump();
        EXPECT_EQ(read_number(c.value, RADIO_PARAM_RULES), c.radio) << "radio " << c.value.dump();
    }
    // NaN is never equal to itself: the cinema lets it through to the operation, the radio refuses it.
    const auto nan = read_number("nan", CINEMA_PARAM_RULES);
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(read_number("nan", RADIO_PARAM_RULES), std::nullopt);
}

TEST(CommandParams, IntegersUnderEachRuleSet) {
    // Fractions are cut towards zero: -3.9 gives -3, where rounding down would give -4. That holds
    // for JSON numbers only, since the text 1.5 is refused. 1e300 is beyond int64 and is refused
    // too, while the largest int64 must come back unchanged.
    const std::vector<IntegerCase> cases = {
        {3, 3, 3},
        {-2, -2, -2},
        {3.9, 3, 3},
        {-3.9, -3, -3},
        {" 7 ", 7, 7},
        {"1.5", std::nullopt, std::nullopt},
        {true, 1, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {9223372036854775807LL, 9223372036854775807LL, 9223372036854775807LL},
        {18446744073709551615ULL, std::nullopt, std::nullopt},  // above every int64: never wrapped round
        {"deux", std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_integer(c.value, CINEMA_PARAM_RULES), c.cinema) << "cinema " << c.value.dump();
        EXPECT_EQ(read_integer(c.value, RADIO_PARAM_RULES), c.radio) << "radio " << c.value.dump();
    }
}

TEST(CommandParams, AbsentMembersTakeTheirDefaultAndNonObjectsHoldNothing) {
    const ordered_json params{{"volume", 20}};
    const CommandParams read(params, RADIO_PARAM_RULES);
    EXPECT_EQ(read.number("seek", 5.0), 5.0);
    EXPECT_EQ(read.integer("index", -1), -1);
    EXPECT_EQ(read.optional_number("seek"), std::nullopt);
    // The member is there but holds a number, and text() does not convert it.
    EXPECT_EQ(read.text("volume"), std::nullopt);
    // An array, a text and null in place of the params object. Looking up 0 in the array must find
    // nothing: the key is not taken as an index.
    for (const ordered_json& odd : {ordered_json::array({1, 2}), ordered_json("x"), ordered_json()}) {
        const CommandParams nothing(odd, CINEMA_PARAM_RULES);
        EXPECT_EQ(nothing.find("0"), nullptr);
        EXPECT_EQ(nothing.number("volume", 100), 100);
    }
    try {
        // This read is valid and must not throw. If it did, the message checked below would name
        // volume instead of index.
        read.integer("volume", 0);
        const ordered_json bad{{"index", nullptr}};
        // A member that is present but null is an error, not an absent one, so the default of 0 is
        // not used. FAIL is reached only if no exception comes.
        CommandParams(bad, RADIO_PARAM_RULES).integer("index", 0);
        FAIL() << "null is no integer";
    } catch (const ParamError& e) {
        EXPECT_STREQ(e.what(), "Paramètre index invalide : null");
    }
}

TEST(CommandParams, TruthValuesAndRecordIds) {
    const ordered_json f = false, t = true, zero = 0, half = 0.5, empty = "", text = "non", list = ordered_json::array();
    // A null pointer stands for an absent member and counts as false.
    EXPECT_FALSE(truth_value(nullptr));
    for (const auto* v : {&f, &zero, &empty, &list}) EXPECT_FALSE(truth_value(v)) << v->dump();
    // Text is true as soon as it is not empty, even the French word for no, and so is a number
    // such as 0.5 that would be cut to zero as an integer.
    for (const auto* v : {&t, &half, &text}) EXPECT_TRUE(truth_value(v)) << v->dump();

    // Ids are read more strictly than integers: 4.0 is taken as 4, but 4.5 is not cut, and neither
    // text nor true is converted. 1e16 is refused although it fits an int64; it lies above 2^53,
    // from where a double no longer holds every whole number.
    const std::vector<std::pair<ordered_json, std::optional<std::int64_t>>> ids = {
        {4, 4}, {4.0, 4}, {4.5, std::nullopt}, {"4", std::nullopt}, {1e16, std::nullopt},
        {18446744073709551615ULL, std::nullopt}, {true, std::nullopt},
    };
    for (const auto& [value, id] : ids) EXPECT_EQ(id_value(&value), id) << value.dump();
    EXPECT_EQ(display_value(nullptr), "null");
    const ordered_json name = "Plage";
    // Text is shown without the quotes that dump() would put around it.
    EXPECT_EQ(display_value(&name), "Plage");
}

}  // namespace
}  // namespace zorvel::core
