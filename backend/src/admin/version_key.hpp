#pragma once
//! Comparing release versions by their numbers alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::admin {

/// Every run of decimal digits, in order ("v3.1.0-beta.2" gives 3, 1, 0, 2); 0, 0, 0 when there
/// is none. Keys compare element by element, a prefix being the smaller.
std::vector<std::uint64_t> version_key(std::string_view version);

/// The version shown for a `git describe` tag: up to its first hyphen, with "V" in front unless
/// it already begins with "v" or "V" ("v3.1.0-4-gabc1234" gives "v3.1.0", "3.1.0" gives "V3.1.0").
std::string version_of_tag(std::string_view tag);

}  // namespace zorvel::admin
