/*
 * Exercises the checks that stand between a request and its handler: JSON bodies against a schema,
 * typed query parameters and the cleaning of label text. Accepted bodies come back as JSON that
 * the tests inspect; refused ones throw ValidationError, whose issues carry a type and a location.
 * Most tests turn the first issue into a short string or compare its parts, so they depend on
 * those type names and paths.
 */
#include "platform/http/label_text.hpp"
#include "platform/http/validation.hpp"

#include <gtest/gtest.h>

using namespace zorvel::http;

namespace {

// Fields not marked required may be left out. The five kinds of field here let one schema serve
// type, choice, range, length and list errors.
const BodySchema schedule_schema{{
    {.name = "target_type", .type = FieldType::string, .required = true, .nullable = false,
     .choices = {"video", "playlist", "radio_playlist"}},
    {.name = "target_id", .type = FieldType::integer, .required = true, .nullable = false},
    {.name = "volume", .type = FieldType::integer, .min = 0, .max = 100},
    {.name = "days", .type = FieldType::integer_list},
    {.name = "name", .type = FieldType::string, .min_length = 1},
    {.name = "enabled", .type = FieldType::boolean},
}};

// Flattens the first issue into "type /path", so the table below can hold plain strings. For
// "days":[1,"x"] the location parts body, days and 1 become "int_type /body/days/1". Later issues
// are not looked at.
std::string first_problem(const std::string& body) {
    try {
        validate_body(body, schedule_schema);
        return "ok";
    } catch (const ValidationError& e) {
        const auto& issue = e.issues().front();
        std::string loc;
        for (const auto& part : issue.loc) loc += "/" + part;
        return issue.type + " " + loc;
    }
}

}  // namespace

TEST(Validation, ReportsWhichMemberIsWrong) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // The number 3.0 passes as an integer while 2.5, true and "3" do not, and a volume of 100 is
    // still inside its bound. A null in a required field that is not nullable counts as missing.
    // Unknown members do not cause a refusal.
    const Case cases[] = {
        {R"({"target_type":"video","target_id":3})", "ok"},
        {R"({"target_type":"video","target_id":3.0,"volume":100,"days":[0,6],"enabled":true})", "ok"},
        {R"({"target_type":"video","target_id":3,"unknown":"kept"})", "ok"},
        {R"({"target_type":"video"})", "missing /body/target_id"},
        {R"({"target_type":"video","target_id":null})", "missing /body/target_id"},
        {R"({"target_type":"film","target_id":3})", "enum /body/target_type"},
        {R"({"target_type":"video","target_id":"3"})", "int_type /body/target_id"},
        {R"({"target_type":"video","target_id":true})", "int_type /body/target_id"},
        {R"({"target_type":"video","target_id":2.5})", "int_type /body/target_id"},
        {R"({"target_type":"video","target_id":3,"volume":101})", "less_than_equal /body/volume"},
        {R"({"target_type":"video","target_id":3,"volume":-1})", "greater_than_equal /body/volume"},
        {R"({"target_type":"video","target_id":3,"days":[1,"x"]})", "int_type /body/days/1"},
        {R"({"target_type":"video","target_id":3,"days":4})", "list_type /body/days"},
        {R"({"target_type":"video","target_id":3,"name":""})", "too_short /body/name"},
        {R"({"target_type":"video","target_id":3,"enabled":"yes"})", "bool_type /body/enabled"},
        {R"([1,2])", "model_attributes_type /body"},
        {R"({"target_type": )", "json_invalid /body"},
        {"", "json_invalid /body"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_problem(c.body), c.expected) << c.body;
}

TEST(Validation, AbsentAndNullAreToldApart) {
    const BodySchema schema{{{.name = "background_id", .type = FieldType::integer}}};
    // An absent member must stay absent and not be filled in with null, or a handler could not
    // tell "leave as it is" from "clear it".
    EXPECT_FALSE(validate_body("{}", schema).contains("background_id"));
    const auto with_null = validate_body(R"({"background_id":null})", schema);
    ASSERT_TRUE(with_null.contains("background_id"));
    EXPECT_TRUE(with_null["background_id"].is_null());
}

TEST(Validation, DetailHasTheShapeThePagesRead) {
    try {
        validate_body(R"({"target_type":"video","target_id":"x"})", schedule_schema);
        // Reached only when the body is accepted; without it the test would pass with nothing
        // checked.
        FAIL();
    } catch (const ValidationError& e) {
        const auto& d = e.detail();
        ASSERT_TRUE(d.is_array());
        EXPECT_EQ(d[0]["loc"], (ordered_json{"body", "target_id"}));
        EXPECT_EQ(d[0]["input"], "x");
        EXPECT_TRUE(d[0]["msg"].is_string());
    }
}

TEST(Validation, QueryParametersAreTyped) {
    Request req;
    req.query.add("limit", "20");
    req.query.add("offset", "deux");
    req.query.add("active", "false");
    req.query.add("ratio", "0.5");
    EXPECT_EQ(query_int(req, "limit"), 20);
    // A parameter that is absent gives an empty result, while one that is present but unreadable
    // throws, so a typing error is not taken for an omission.
    EXPECT_FALSE(query_int(req, "missing"));
    EXPECT_THROW(query_int(req, "offset"), ValidationError);
    EXPECT_EQ(query_bool(req, "active"), false);
    EXPECT_THROW(query_bool(req, "offset"), ValidationError);
    EXPECT_DOUBLE_EQ(*query_number(req, "ratio"), 0.5);
}

TEST(Validation, RefusalsQuotingTextThatIsNotUtf8AreStillRefusals) {
    // The quoted input is cut at 200 bytes, possibly inside a character, and a body may hold any
    // bytes at all: the refusal must still be the 422 it is, never an error of its own making.
    const std::string cut_character = "{" + std::string(198, ' ') + "\xc3\xa9";
    // The third body has 199 bytes before the two-byte "é", so a cut at 200 keeps its first byte
    // alone. The other two hold bytes that are not UTF-8 to begin with.
    for (const std::string& body : {std::string("{\xff"), std::string("\"\xc3\x28\""), cut_character}) {
        try {
            validate_body(body, schedule_schema);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.status(), 422);
            EXPECT_EQ(e.issues().front().type, "json_invalid");
            // These three bytes are U+FFFD, the replacement character: the broken byte is replaced
            // in the message, not passed on.
            EXPECT_NE(std::string(e.what()).find("\xef\xbf\xbd"), std::string::npos) << e.what();
        }
    }
    Request request;
    request.query.add("volume", "\xff");
    EXPECT_THROW(query_int(request, "volume"), ValidationError);
}

TEST(Validation, NamesPeopleReadAreBoundedAndReadAsWritten) {
    const BodySchema schema{{label_field("album"), label_field("tags", FieldType::string_list)}};
    // "evil" written with a right-to-left override shows as "live".
    const std::string overridden = "\u202Elive\u202C et \u2067isolé\u2069";
    // The same text goes through a single label and a list, as the cleaning has to reach each
    // element too. All four direction marks go, and the letters stay in their written order.
    const auto cleaned = validate_body(ordered_json{{"album", overridden}, {"tags", {overridden}}}.dump(), schema);
    EXPECT_EQ(cleaned["album"], "live et isolé");
    EXPECT_EQ(cleaned["tags"][0], "live et isolé");

    const struct {
        const char* name;
        ordered_json body;
        const char* refused_at;  // nullptr: accepted
    } cases[] = {
        {"longest name", {{"album", std::string(kLabelMaxCharacters, 'a')}}, nullptr},
        {"longest name in accented letters", {{"album", [] {
             // Each "é" takes two bytes in UTF-8, so this name has twice as many bytes as the
             // limit has characters. Its acceptance shows that characters are counted.
             std::string s;
             for (std::size_t i = 0; i < kLabelMaxCharacters; ++i) s += "é";
             return s;
         }()}}, nullptr},
        {"album of 10,000 characters", {{"album", std::string(10000, 'a')}}, "/body/album"},
        {"one tag too long", {{"tags", {"ok", std::string(kLabelMaxCharacters + 1, 't')}}}, "/body/tags/1"},
        {"null name", {{"album", nullptr}}, nullptr},
    };
    for (const auto& c : cases) {
        // Stays "accepted" unless the body is refused, when it is rebuilt as the path of the first
        // issue. For the tags case "ok" passes at index 0, so the path ends in 1.
        std::string at = "accepted";
        try {
            validate_body(c.body.dump(), schema);
        } catch (const ValidationError& e) {
            at.clear();
            for (const auto& part : e.issues().front().loc) at += "/" + part;
            EXPECT_EQ(e.issues().front().type, "string_too_long") << c.name;
        }
        EXPECT_EQ(at, c.refused_at ? c.refused_at : "accepted") << c.name;
    }
}
