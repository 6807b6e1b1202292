#pragma once
//! The byte range of a file that a `Range` header asks for, clamped to the file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvel::core {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive
    std::uint64_t length() const { return end - start + 1; }
};

/// nullopt when the header does not parse ("Header de Range invalide"). An empty header gives the
/// whole file. Never refuses a range as unsatisfiable: out-of-file values are clamped.
/// `size` must be at least 1.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace zorvel::core
