/*
 * Checks JSON bodies and query parameters against what a route declares, and turns each mismatch
 * into a ValidationIssue. For a body, validate_body parses the text, runs check_field on each
 * declared member that is present and throws all collected issues together. The checks also
 * rewrite the document in place, converting integral floats and cleaning labels, so handlers must
 * use the returned body rather than the raw text. Query helpers work on one parameter at a time
 * and throw at the first problem through query_error.
 */
#include "platform/http/validation.hpp"

#include "platform/http/client_json.hpp"
#include "platform/http/label_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorvel::http {
namespace {

std::string type_word(FieldType t) {
    switch (t) {
        case FieldType::integer: return "integer";
        case FieldType::number: return "number";
        case FieldType::string: return "string";
        case FieldType::boolean: return "boolean";
        case FieldType::integer_list:
        case FieldType::string_list: return "list";
        case FieldType::object: return "object";
        case FieldType::any: return "value";
    }
    return "value";
}

ValidationIssue wrong_type(const Field& f, const ordered_json& value) {
    const auto word = type_word(f.type);
    // The machine-readable type follows from the word used in the message, so changing a word in
    // type_word also changes which branch is taken here. Anything unmatched, objects included,
    // ends as dict_type.
    const auto type = word == "integer" ? "int_type" : word == "number" ? "float_type" : word == "boolean" ? "bool_type"
                    : word == "string" ? "string_type" : word == "list" ? "list_type" : "dict_type";
    return {type, {"body", f.name}, "Input should be a valid " + word, value};
}

// Converts an integral float (5.0) to an integer; other values are left to the type check.
bool as_integer(ordered_json& v) {
    if (v.is_number_integer()) return true;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Below 9.0e15 a double still holds every whole number exactly, so the cast loses nothing,
        // and the bound also keeps it well inside 64 bits. 5.0 becomes 5, while 5.5 is left
        // unchanged and returns false.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) {
            v = static_cast<std::int64_t>(d);
            return true;
        }
    }
    return false;
}

std::string quoted_input(std::string_view text);

// A name people read: cleaned of direction controls in place, refused past the longest name.
void check_label(ordered_json& v, std::vector<std::string> loc, std::vector<ValidationIssue>& issues) {
    // A reference into the document, so the cleaned text replaces what the client sent and is what
    // the handler receives.
    auto& text = v.get_ref<std::string&>();
    text = without_direction_controls(text);
    // Measured after the cleaning, so removed direction controls do not count towards the limit.
    // The quote is cut at 200 bytes, which may split a character; quoted_input copes with that.
    if (count_characters(text) > kLabelMaxCharacters)
        issues.push_back({"string_too_long", std::move(loc),
                          "String should have at most " + std::to_string(kLabelMaxCharacters) + " characters",
                          quoted_input(text.substr(0, 200))});
}

// Appends issues for one present member instead of throwing, so that one answer can report
// several. A wrong overall type returns at once, because the later checks assume a value of the
// declared kind.
void check_field(const Field& f, ordered_json& v, std::vector<ValidationIssue>& issues) {
    if (v.is_null()) {
        // Nullable is independent of required: a required member sent as null passes unless
        // nullable is false. An accepted null skips all the checks below.
        if (!f.nullable) issues.push_back({"missing", {"body", f.name}, "Field required", v});
        return;
    }
    switch (f.type) {
        case FieldType::integer:
            if (v.is_boolean() || !as_integer(v)) return issues.push_back(wrong_type(f, v));
            break;
        case FieldType::number:
            if (!v.is_number()) return issues.push_back(wrong_type(f, v));
            break;
        case FieldType::string:
            if (!v.is_string()) return issues.push_back(wrong_type(f, v));
            break;
        case FieldType::boolean:
            if (!v.is_boolean()) return issues.push_back(wrong_type(f, v));
            break;
        case FieldType::object:
            if (!v.is_object()) return issues.push_back(wrong_type(f, v));
            break;
        case FieldType::integer_list:
        case FieldType::string_list: {
            if (!v.is_array()) return issues.push_back(wrong_type(f, v));
            for (std::size_t i = 0; i < v.size(); ++i) {
                auto& item = v[i];
                // List items are converted in place too, so [1, 2.0] becomes [1, 2].
                const bool ok = f.type == FieldType::string_list ? item.is_string()
                                                                 : (!item.is_boolean() && as_integer(item));
                // A bad item does not end the loop: each one gets its own issue with its index in
                // loc, and the length checks below still run.
                if (!ok) {
                    issues.push_back({f.type == FieldType::string_list ? "string_type" : "int_type",
                                      {"body", f.name, std::to_string(i)},
                                      f.type == FieldType::string_list ? "Input should be a valid string"
                                                                       : "Input should be a valid integer",
                                      item});
                }
            }
            break;
        }
        case FieldType::any: break;
    }
    // Only a value that is itself a string is compared; the items of a list are not held against
    // choices.
    if (!f.choices.empty() && v.is_string() &&
        std::find(f.choices.begin(), f.choices.end(), v.get<std::string>()) == f.choices.end()) {
        std::string allowed;
        // Builds a quoted list for the message: choices a and b give 'a', 'b'.
        for (std::size_t i = 0; i < f.choices.size(); ++i) allowed += (i ? ", '" : "'") + f.choices[i] + "'";
        issues.push_back({"enum", {"body", f.name}, "Input should be " + allowed, v});
    }
    // Tests the value rather than the declared type, so bounds also apply to a number in a member
    // declared as any. Both bounds are inclusive, and an unset one is skipped.
    if (v.is_number()) {
        const double d = v.get<double>();
        if (f.min && d < *f.min)
            issues.push_back({"greater_than_equal", {"body", f.name},
                              "Input should be greater than or equal to " + ordered_json(*f.min).dump(), v});
        if (f.max && d > *f.max)
            issues.push_back({"less_than_equal", {"body", f.name},
                              "Input should be less than or equal to " + ordered_json(*f.max).dump(), v});
    }
    // Must stay ahead of the length checks, which then measure the cleaned text.
    if (f.label && v.is_string()) check_label(v, {"body", f.name}, issues);
    if (f.label && f.type == FieldType::string_list && v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].is_string()) check_label(v[i], {"body", f.name, std::to_string(i)}, issues);
    }
    if (v.is_string() || v.is_array()) {
        // For a string this is the size in bytes, so "é" in UTF-8 counts as 2, unlike the
        // character count used for labels. For a list it is the number of items.
        const auto n = v.is_string() ? v.get_ref<const std::string&>().size() : v.size();
        if (f.min_length && n < *f.min_length)
            issues.push_back({"too_short", {"body", f.name},
                              "Input should have at least " + std::to_string(*f.min_length) + " item(s)", v});
        if (f.max_length && n > *f.max_length)
            issues.push_back({"too_long", {"body", f.name},
                              "Input should have at most " + std::to_string(*f.max_length) + " item(s)", v});
    }
}

// What the client sent, quoted back in a refusal: the answer is JSON, so the quote must be UTF-8
// whatever bytes came (a character cut by the length limit included); invalid sequences become
// U+FFFD, where a strict dump would throw while the refusal itself is being built.
std::string quoted_input(std::string_view text) {
    // The dump replaces invalid sequences and the parse takes the JSON quoting and escapes off
    // again, leaving plain valid text.
    const auto safe = ordered_json(std::string(text)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return ordered_json::parse(safe).get<std::string>();
}

// Never returns, which lets query_bool end on this call without a return value. An absent
// parameter would be quoted as empty text.
[[noreturn]] void query_error(const Request& req, std::string_view name, const char* type, const char* msg) {
    throw ValidationError({{type, {"query", std::string(name)}, msg, quoted_input(req.query.get(name).value_or(""))}});
}

}  // namespace

ordered_json validation_detail(const std::vector<ValidationIssue>& issues) {
    ordered_json list = ordered_json::array();
    for (const auto& i : issues) {
        ordered_json loc = ordered_json::array();
        for (const auto& part : i.loc) {
            // List positions travel as text in loc and become numbers here: {"body", "tags", "2"}
            // is answered as ["body", "tags", 2]. Comparing addresses exempts the first part,
            // which names the source. The empty test is needed because all_of is true for an empty
            // string.
            if (!part.empty() && std::all_of(part.begin(), part.end(), ::isdigit) && &part != &i.loc.front())
                loc.push_back(std::stoll(part));
            else
                loc.push_back(part);
        }
        list.push_back({{"type", i.type}, {"loc", loc}, {"msg", i.msg}, {"input", i.input}});
    }
    return list;
}

ordered_json validate_body(std::string_view body, const BodySchema& schema) {
    auto parsed = parse_client_json(body);
    // Parse failures and non-object bodies throw at once, since no member could be looked up in
    // them.
    if (!parsed.value)
        throw ValidationError({{"json_invalid", {"body"}, parsed.error, quoted_input(body.substr(0, 200))}});
    ordered_json doc = std::move(*parsed.value);
    if (!doc.is_object())
        throw ValidationError({{"model_attributes_type", {"body"}, "Input should be a valid dictionary", doc}});
    std::vector<ValidationIssue> issues;
    // Walks the schema, not the document, so issues come out in declaration order and undeclared
    // members are never visited.
    for (const auto& f : schema.fields) {
        auto it = doc.find(f.name);
        if (it == doc.end()) {
            if (f.required) issues.push_back({"missing", {"body", f.name}, "Field required", nullptr});
            continue;
        }
        // Passes the member itself, not a copy, so conversions made by the check end up in the
        // returned document.
        check_field(f, *it, issues);
    }
    if (!issues.empty()) throw ValidationError(std::move(issues));
    return doc;
}

bool is_integer_text(std::string_view text) {
    if (text.empty()) return false;
    std::int64_t value = 0;
    const char* first = text.data();
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    // The whole text must be consumed: "12a" stops at the a and is refused. A number beyond 64
    // bits sets an error code and is refused as well.
    return ec == std::errc() && ptr == text.data() + text.size() && first != text.data() + text.size();
}

std::optional<std::int64_t> query_int(const Request& req, std::string_view name) {
    auto raw = req.query.get(name);
    if (!raw) return std::nullopt;
    if (!is_integer_text(*raw))
        query_error(req, name, "int_parsing", "Input should be a valid integer, unable to parse string as an integer");
    return std::stoll(*raw);
}

std::optional<double> query_number(const Request& req, std::string_view name) {
    auto raw = req.query.get(name);
    if (!raw) return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), value);
    // Reaching the end rules out trailing text such as "1.5x". The finite test is needed because
    // from_chars also reads "inf" and "nan" as numbers.
    if (raw->empty() || ec != std::errc() || ptr != raw->data() + raw->size() || !std::isfinite(value))
        query_error(req, name, "float_parsing", "Input should be a valid number, unable to parse string as a number");
    return value;
}

std::optional<bool> query_bool(const Request& req, std::string_view name) {
    auto raw = req.query.get(name);
    if (!raw) return std::nullopt;
    std::string v = *raw;
    // Lower-casing a copy makes the words case-insensitive, so "TRUE" and "On" match. An empty
    // value matches neither list and is refused, which includes a bare name without '='.
    std::transform(v.begin(), v.end(), v.begin(), ::tolower);
    if (v == "true" || v == "1" || v == "yes" || v == "on" || v == "t" || v == "y") return true;
    if (v == "false" || v == "0" || v == "no" || v == "off" || v == "f" || v == "n") return false;
    query_error(req, name, "bool_parsing", "Input should be a valid boolean, unable to interpret input");
}

}  // namespace zorvel::http
