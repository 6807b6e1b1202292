/*
 * Appends JSON text straight to one string, with no document in between. Each value passes through
 * before_value, which decides on the comma from two pieces of state: a stack with one flag per
 * open container, and a mark that a key was just written. Callers must balance begin and end calls
 * and follow each key with one value, since nothing here checks it.
 */
#include "platform/http/json_text_writer.hpp"

#include "platform/text/utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zorvel::http {
namespace {

// U+FFFD encoded in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII, by far the most of any title, is copied a run at a time.
        std::size_t run = i;
        // Stops at whatever needs a closer look: control characters, quotes, backslashes and bytes
        // from 0x80 up.
        while (run < text.size()) {
            const auto b = static_cast<unsigned char>(text[run]);
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
            ++run;
        }
        out.append(text.substr(i, run - i));
        i = run;
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either: each of
            // their bytes is replaced.
            const auto sequence = text::decode_utf8(text, i);
            if (sequence.well_formed) {
                out.append(text.substr(i, sequence.length));
                i += sequence.length;
            } else {
                out.append(kReplacement);
                // Moves on by one byte only, so a valid sequence starting right after a bad byte
                // is still kept.
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20) {
                    char code[7];
                    std::snprintf(code, sizeof code, "\\u%04x", c);
                    out.append(code);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

// For [1,2] the flag starts false, so 1 gets no comma and sets it; 2 then finds it true and writes
// one. A value after a key returns early, because the key has already dealt with the comma.
void JsonTextWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_member_.empty()) {
        if (has_member_.back()) out_.push_back(',');
        has_member_.back() = true;
    }
}

// before_value must run before the push, so that the comma is decided by the parent's flag and not
// the new container's.
void JsonTextWriter::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    has_member_.push_back(false);
}

// Needs an open container: pop_back on an empty stack is undefined.
void JsonTextWriter::close(char bracket) {
    has_member_.pop_back();
    out_.push_back(bracket);
}

void JsonTextWriter::begin_object() { open('{'); }
void JsonTextWriter::end_object() { close('}'); }
void JsonTextWriter::begin_array() { open('['); }
void JsonTextWriter::end_array() { close(']'); }

JsonTextWriter& JsonTextWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_.push_back(':');
    after_key_ = true;
    return *this;
}

void JsonTextWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

// 24 characters are enough, as the longest 64-bit value takes 20 with its sign.
void JsonTextWriter::number(std::int64_t value) {
    before_value();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

void JsonTextWriter::number(double value) {
    // Returns before before_value, which null() calls itself; calling it twice would write a stray
    // comma.
    if (!std::isfinite(value)) return null();
    before_value();
    char digits[32];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // regardless of locale.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // 3.0 comes out as "3" and is completed to "3.0"; 0.5 and 1e+300 stay as they are.
    const std::string_view shortest(digits, static_cast<std::size_t>(end - digits));
    out_.append(shortest);
    // A whole number still reads back as a floating-point value, as a document dump writes it.
    if (shortest.find_first_of(".e") == std::string_view::npos) out_.append(".0");
}

void JsonTextWriter::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
}

void JsonTextWriter::null() {
    before_value();
    out_.append("null");
}

}  // namespace zorvel::http
