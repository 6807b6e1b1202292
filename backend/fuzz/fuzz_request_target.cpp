// The request target (path and query) of every HTTP request, before any route sees it.
#include "fuzz_input.hpp"

#include "platform/http/url.hpp"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorvel::fuzz::as_text(data, size);
    const auto target = zorvel::http::parse_target(text);
    // Decoding only ever shortens: "%41" becomes one byte, a malformed escape stays as it was.
    FUZZ_CHECK(target.path.size() <= std::max<std::size_t>(text.size(), 1));  // an empty path reads "/"
    for (const auto& [name, value] : target.query.items()) FUZZ_CHECK(name.size() + value.size() <= text.size());
    FUZZ_CHECK(zorvel::http::url_decode(text, true).size() <= text.size());
    FUZZ_CHECK(zorvel::http::url_decode(text, false).size() <= text.size());
    return 0;
}
