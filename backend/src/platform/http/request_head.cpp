#include "platform/http/request_head.hpp"

#include "platform/http/http_messages.hpp"
#include "platform/http/url.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace zorvel::http {

namespace {

constexpr std::size_t kMaxTargetLength = 8 * 1024;
constexpr std::size_t kMaxHeaderFields = 100;

}  // namespace

Request request_from_head(const HeadParser& head, const std::string& remote) {
    const auto& h = head.get();
    Request req;
    req.method = std::string(h.method_string());
    req.target = std::string(h.target());
    auto parsed = parse_target(req.target);
    req.path = std::move(parsed.path);
    req.query = std::move(parsed.query);
    for (const auto& field : h) {
        std::string name(field.name_string());
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        auto [it, inserted] = req.headers.emplace(name, std::string(field.value()));
        if (!inserted) it->second += ", " + std::string(field.value());
    }
    req.remote_address = remote;
    return req;
}

std::optional<Response> head_bounds_refusal(const HeadParser& head) {
    const auto& header = head.get();
    if (static_cast<std::size_t>(std::distance(header.begin(), header.end())) > kMaxHeaderFields)
        return Response::error(431, messages::TOO_MANY_HEADERS);
    if (header.target().size() > kMaxTargetLength) return Response::error(414, messages::TARGET_TOO_LONG);
    return std::nullopt;
}

// A request line that never ends is a target too long (414), anything else too many or too large
// header fields (431). The parser consumes the request line once it has read it whole, so a target
// it already holds tells that the fields overflowed, however short the line was; the buffer then
// starts with them.
Response oversized_head_answer(const HeadParser& head) {
    if (head.get().target().empty()) return Response::error(414, messages::TARGET_TOO_LONG);
    return Response::error(431, messages::HEADERS_TOO_LARGE);
}

}  // namespace zorvel::http
