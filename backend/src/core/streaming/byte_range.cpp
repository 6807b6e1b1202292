/*
 * Turns the text of a range header into inclusive first and last byte positions. The "bytes="
 * prefix is stripped, the rest is split at its dashes, and the first two pieces, when not empty,
 * go through the decimal reader, whose failure refuses the header. The defaults cover the whole
 * file, the pieces override them, and a final clamp pulls both ends inside it.
 */
#include "core/streaming/byte_range.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace zorvel::core {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A whole decimal number, as the header's pieces must be.
std::optional<std::int64_t> decimal(std::string_view text) {
    text = trim(text);
    std::int64_t value = 0;
    if (text.empty()) return std::nullopt;
    // from_chars does not accept a leading plus sign, so one is dropped first.
    if (text.front() == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters count as failure: "bytes=0-1,5-6" gives a second piece "1,5", which is
    // refused.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size) {
    const auto last = static_cast<std::int64_t>(size) - 1;
    std::int64_t start = 0, end = last;
    if (!header.empty()) {
        std::string ranges(header);
        for (auto pos = ranges.find("bytes="); pos != std::string::npos; pos = ranges.find("bytes=")) ranges.erase(pos, 6);
        const auto rest = trim(ranges);
        std::vector<std::string_view> pieces;
        std::size_t i = 0;
        for (;;) {
            const auto dash = rest.find('-', i);
            pieces.push_back(rest.substr(i, dash == std::string_view::npos ? std::string_view::npos : dash - i));
            if (dash == std::string_view::npos) break;
            i = dash + 1;
        }
        // "a-b-c" has no meaning; only the first two pieces are read, like the single-range form.
        if (!pieces[0].empty()) {
            auto first = decimal(pieces[0]);
            if (!first) return std::nullopt;
            start = *first;
        }
        if (pieces.size() > 1 && !pieces[1].empty()) {
            auto second = decimal(pieces[1]);
            if (!second) return std::nullopt;
            if (!pieces[0].empty()) {
                end = *second;
            } else {
                // An empty first piece asks for the last bytes: "bytes=-200" of 1000 bytes starts
                // at 800 and keeps the default end, 999.
                start = *second > static_cast<std::int64_t>(size) ? 0 : static_cast<std::int64_t>(size) - *second;
            }
        }
    }
    start = std::max<std::int64_t>(0, std::min(start, last));
    // An end before the start is raised to it: "bytes=500-100" of 1000 bytes yields the single
    // byte 500.
    end = std::max(start, std::min(end, last));
    return ByteRange{static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end)};
}

}  // namespace zorvel::core
