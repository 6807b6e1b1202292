// The Range header of the streaming routes. The input is "<file size>\n<header>"; whatever range
// comes out must lie inside the file, since it becomes an offset and a length read from disk.
#include "fuzz_input.hpp"

#include "core/streaming/byte_range.hpp"

#include <algorithm>
#include <charconv>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [size_text, header] = zorvel::fuzz::split_first(zorvel::fuzz::as_text(data, size), '\n');
    std::uint64_t file_size = 1000;
    std::from_chars(size_text.data(), size_text.data() + size_text.size(), file_size);
    // Files are never empty here, and no file is larger than a signed 64-bit offset.
    file_size = std::clamp<std::uint64_t>(file_size, 1, std::uint64_t{1} << 62);
    if (const auto range = zorvel::core::parse_byte_range(header, file_size)) {
        FUZZ_CHECK(range->start <= range->end);
        FUZZ_CHECK(range->end < file_size);
        FUZZ_CHECK(range->length() <= file_size);
    }
    return 0;
}
