#pragma once
//! Cross-origin headers for the origins OriginPolicy accepts: with credentials, every method and
//! header, all headers exposed.

#include "platform/http/http_types.hpp"

namespace zorvel::http {

/// True for an OPTIONS request that carries Origin and Access-Control-Request-Method.
bool is_preflight(const Request& request);
/// The answer to a preflight request.
Response preflight_response(const Request& request);
/// Adds the cross-origin headers to an ordinary answer when the request came with an Origin;
/// the caller has checked that the origin is allowed.
void add_cors_headers(const Request& request, Response& response);

}  // namespace zorvel::http
