#pragma once
//! What the server makes of a request head before any route sees it: the request as handlers know
//! it, and the bounds a head must keep.

#include "platform/http/http_types.hpp"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvel::http {

using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

/// The most bytes of a head the parser reads before it gives up on it.
inline constexpr std::uint32_t kMaxHeadBytes = 64 * 1024;

/// The request of a parsed head: lower-case header names, repeated fields joined by ", ", the
/// path decoded and the query parsed.
Request request_from_head(const HeadParser& head, const std::string& remote_address);

/// The answer to a parsed head with too many fields (431) or too long a target (414).
std::optional<Response> head_bounds_refusal(const HeadParser& head);

/// The answer to a head larger than the parser accepts.
Response oversized_head_answer(const HeadParser& head);

}  // namespace zorvel::http
