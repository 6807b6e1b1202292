/*
 * Turns version strings into comparable number lists and git tags into display text.
 */
#include "admin/version_key.hpp"

#include <limits>

namespace zorvel::admin {

std::vector<std::uint64_t> version_key(std::string_view version) {
    std::vector<std::uint64_t> key;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = 0; i < version.size();) {
        if (version[i] < '0' || version[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t value = 0;
        for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(version[i] - '0');
            // The test comes before the multiplication, which would wrap: 1844674407370955161
            // followed by 5 still fits as the maximum, followed by 6 it saturates, and further
            // digits keep it there.
            value = value > (max - digit) / 10 ? max : value * 10 + digit;  // absurd lengths saturate
        }
        key.push_back(value);
    }
    if (key.empty()) key = {0, 0, 0};
    return key;
}

std::string version_of_tag(std::string_view tag) {
    // Without a hyphen, find gives npos and substr keeps the whole tag.
    const auto base = tag.substr(0, tag.find('-'));
    if (!base.empty() && (base.front() == 'v' || base.front() == 'V')) return std::string(base);
    return "V" + std::string(base);
}

}  // namespace zorvel::admin
