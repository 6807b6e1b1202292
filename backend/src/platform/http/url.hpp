#pragma once
//! Splitting a request target into its decoded path and query parameters.

#include "platform/http/http_types.hpp"

#include <string>
#include <string_view>

namespace zorvel::http {

/// Percent-decoding; `+` becomes a space only in query text. Malformed escapes stay as they are.
std::string url_decode(std::string_view text, bool plus_as_space);

struct ParsedTarget {
    std::string path;
    QueryParams query;
};
ParsedTarget parse_target(std::string_view target);

}  // namespace zorvel::http
