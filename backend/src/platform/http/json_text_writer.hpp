#pragma once
//! JSON text written member by member, for answers too large to build as a document first.
//!
//! A listing of the whole radio library is tens of thousands of objects; building them as JSON
//! values before printing them costs an allocation per member and a second pass, several times
//! what SQLite takes to find the rows. This writer appends the text as it goes, in the order the
//! members are written, and prints what a JSON document dump would print for the same values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::http {

class JsonTextWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    /// The member name for the next value; only inside an object.
    JsonTextWriter& key(std::string_view name);

    void string(std::string_view text);
    void number(std::int64_t value);
    /// Infinite and NaN values, which JSON cannot hold, are written as null.
    void number(double value);
    void boolean(bool value);
    void null();

    void string_or_null(const std::optional<std::string>& text) { text ? string(*text) : null(); }
    void number_or_null(const std::optional<std::int64_t>& value) { value ? number(*value) : null(); }
    void number_or_null(const std::optional<double>& value) { value ? number(*value) : null(); }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);

    std::string out_;
    // One entry per open object or array: whether it has had a member yet.
    std::vector<bool> has_member_;
    bool after_key_ = false;
};

/// `text` as a quoted JSON string. Bytes that are not UTF-8 become U+FFFD, as the service's
/// documents print them, so an answer is always valid JSON whatever a file's tags held.
void append_json_string(std::string& out, std::string_view text);

}  // namespace zorvel::http
