#include "admin/technical_log.hpp"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace zorvel::admin {

namespace {

// The next sequence of `s`: a well-formed one, or the longest start of one that went wrong,
// which stands for a single replacement character (as decoders do: "maximal subpart").
std::pair<std::size_t, bool> next_sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return {1, true};
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= s.size()) return {i, false};
        const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (b(i) < lo || b(i) > hi) return {i, false};
    }
    return {need, true};
}

}  // namespace

std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto [length, valid] = next_sequence(text);
        if (valid) out.append(text.substr(0, length));
        else out += "\xEF\xBF\xBD";
        text.remove_prefix(length);
    }
    return out;
}

std::string last_lines(std::string_view text, std::int64_t lines) {
    if (lines <= 0 || text.empty()) return {};
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    if (static_cast<std::uint64_t>(lines) >= starts.size()) return std::string(text);
    return std::string(text.substr(starts[starts.size() - static_cast<std::size_t>(lines)]));
}

std::string technical_log_tail(const std::filesystem::path& file, std::int64_t lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();
    return last_lines(repair_utf8(content.str()), lines);
}

}  // namespace zorvel::admin
