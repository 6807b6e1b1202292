#pragma once
//! Declarative checks of JSON bodies and query parameters, answered with 422 before a handler runs.
//!
//! Errors have the shape the pages already read: `{"detail": [{"type", "loc", "msg", "input"}]}`.

#include "platform/http/http_types.hpp"

#include <optional>
#include <string>
#include <vector>

namespace zorvel::http {

enum class FieldType { integer, number, string, boolean, integer_list, string_list, object, any };

struct Field {
    std::string name;
    FieldType type = FieldType::any;
    bool required = false;
    bool nullable = true;
    std::vector<std::string> choices = {};                 // strings: allowed values
    std::optional<double> min = {}, max = {};              // numbers: inclusive bounds
    std::optional<std::size_t> min_length = {}, max_length = {};  // strings and lists
    // A name people read (a string, or each string of a list): direction controls removed, at
    // most kLabelMaxCharacters characters.
    bool label = false;
};

/// A name people read (see Field::label): optional and nullable.
inline Field label_field(std::string name, FieldType type = FieldType::string) {
    return Field{.name = std::move(name), .type = type, .label = true};
}

/// A JSON object body. Members not declared are kept as sent and ignored by the checks.
struct BodySchema {
    std::vector<Field> fields = {};
};

/// One validation problem; several may be reported together.
struct ValidationIssue {
    std::string type;
    std::vector<std::string> loc;
    std::string msg;
    ordered_json input;
};

ordered_json validation_detail(const std::vector<ValidationIssue>& issues);

/// Thrown (and answered 422) when a request does not match what its route declares.
class ValidationError : public HttpError {
public:
    explicit ValidationError(std::vector<ValidationIssue> issues)
        : HttpError(422, validation_detail(issues)), issues_(std::move(issues)) {}
    const std::vector<ValidationIssue>& issues() const { return issues_; }

private:
    std::vector<ValidationIssue> issues_;
};

/// Parses and checks a JSON body; integral numbers given as 5.0 are accepted for integer members.
/// Returns the parsed body (normalised) or throws ValidationError.
ordered_json validate_body(std::string_view body, const BodySchema& schema);

/// Typed query parameters; absent gives nullopt, a value of the wrong form throws ValidationError.
std::optional<std::int64_t> query_int(const Request& req, std::string_view name);
std::optional<double> query_number(const Request& req, std::string_view name);
std::optional<bool> query_bool(const Request& req, std::string_view name);
/// Checks an integer path segment: digits with an optional sign, within 64 bits.
bool is_integer_text(std::string_view text);

}  // namespace zorvel::http
