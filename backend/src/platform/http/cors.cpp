/*
 * Builds the cross-origin headers in two ways: a complete answer for a preflight, or additions to
 * an ordinary answer. Both reflect the request's Origin.
 */
#include "platform/http/cors.hpp"

namespace zorvel::http {

bool is_preflight(const Request& request) {
    return request.method == "OPTIONS" && request.header("origin") &&
           request.header("access-control-request-method");
}

// Call it only after is_preflight has returned true: the Origin is dereferenced without a check.
Response preflight_response(const Request& request) {
    Response r;
    r.status = 200;
    // With credentials a browser refuses "*", so the caller's own origin is reflected.
    r.headers = {{"Access-Control-Allow-Origin", *request.header("origin")},
                 {"Access-Control-Allow-Credentials", "true"},
                 {"Access-Control-Allow-Methods", "DELETE, GET, HEAD, OPTIONS, PATCH, POST, PUT"},
                 {"Access-Control-Max-Age", "600"},
                 {"Vary", "Origin"},
                 {"Content-Type", "text/plain; charset=utf-8"}};
    // The names asked for are echoed, since browsers do not treat "*" as a wildcard when
    // credentials are sent.
    if (auto asked = request.header("access-control-request-headers"))
        r.headers.emplace_back("Access-Control-Allow-Headers", *asked);
    r.body = "OK";
    return r;
}

void add_cors_headers(const Request& request, Response& response) {
    auto origin = request.header("origin");
    if (!origin) return;
    response.set_header("Access-Control-Allow-Origin", *origin);
    response.set_header("Access-Control-Allow-Credentials", "true");
    response.set_header("Access-Control-Expose-Headers", "*");
    // The answer differs by origin, so a cache must not serve it to another one.
    response.set_header("Vary", "Origin");
}

}  // namespace zorvel::http
