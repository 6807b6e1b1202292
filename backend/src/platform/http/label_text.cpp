/*
 * Prepares names for display by working directly on UTF-8 bytes: bounded_label first drops the
 * direction controls, then counts lead bytes and cuts, so that removed controls do not use up the
 * limit.
 */
#include "platform/http/label_text.hpp"

namespace zorvel::http {

namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// U+202A–U+202E are E2 80 AA–AE in UTF-8, U+2066–U+2069 are E2 81 A6–A9.
bool direction_control_at(std::string_view text, std::size_t i) {
    // A sequence cut off at the end of the text does not match, and its bytes stay in the output.
    if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    const auto third = static_cast<unsigned char>(text[i + 2]);
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

std::size_t count_characters(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += !continuation(static_cast<unsigned char>(c));
    return n;
}

std::string without_direction_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (direction_control_at(text, i)) {
            i += 3;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string bounded_label(std::string_view text, std::size_t max_characters) {
    auto out = without_direction_controls(text);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (continuation(static_cast<unsigned char>(out[i]))) continue;
        // The cut falls on the lead byte of the first character past the limit: with a limit of 2,
        // "aéb" (61 C3 A9 62) is resized to 3 bytes.
        if (++characters > max_characters) {
            out.resize(i);
            break;
        }
    }
    return out;
}

}  // namespace zorvel::http
