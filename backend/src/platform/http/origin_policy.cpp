/*
 * Decides from the Host and Origin headers whether a request is refused. refusal checks the host
 * first, against the machine's own names, the configured ones and address literals, then the
 * origin, which passes if it is listed or if its host part passes the same host check. Configured
 * names are normalised the same way as the headers they are compared with, so the lookups are
 * plain equality.
 */
#include "platform/http/origin_policy.hpp"

#include "platform/http/http_messages.hpp"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace zorvel::http {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The name of "name:port", "[v6]:port" or "v6" without its port, lower-cased, no trailing dot.
std::string host_name(std::string_view authority) {
    std::string_view name = authority;
    if (name.starts_with('[')) {
        const auto close = name.find(']');
        // [::1]:8080 gives ::1. A bracket left open gives an empty name, which host_allowed
        // refuses.
        name = close == std::string_view::npos ? std::string_view() : name.substr(1, close - 1);
    } else if (std::count(name.begin(), name.end(), ':') == 1) {
        // One colon means a port; two or more mean a bare IPv6 address such as ::1, which is kept
        // whole.
        name = name.substr(0, name.find(':'));
    }
    if (name.ends_with('.')) name.remove_suffix(1);
    return lower(name);
}

// An address literal involves no name lookup, so it cannot be a foreign name that was made to
// resolve to this machine.
bool is_address_literal(const std::string& name) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, name.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

std::vector<std::string> own_names() {
    std::vector<std::string> names = {"localhost"};
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0') {
        const auto name = lower(buffer);
        names.push_back(name);
        // A host called nas is also reached as nas.local through mDNS; a name that already has a
        // dot gets no such variant.
        if (name.find('.') == std::string::npos) names.push_back(name + ".local");
    }
    return names;
}

std::string without_trailing_slash(std::string_view origin) {
    while (origin.ends_with('/')) origin.remove_suffix(1);
    return lower(origin);
}

bool is_unsafe_method(const std::string& method) {
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

}  // namespace

std::vector<std::string> split_name_list(std::string_view text) {
    std::vector<std::string> names;
    std::string current;
    for (const char c : text) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty()) names.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) names.push_back(std::move(current));
    return names;
}

OriginPolicy::OriginPolicy(std::vector<std::string> extra_hosts, std::vector<std::string> extra_origins)
    : hosts_(own_names()) {
    for (const auto& h : extra_hosts) hosts_.push_back(host_name(h));
    for (const auto& o : extra_origins) origins_.push_back(without_trailing_slash(o));
}

bool OriginPolicy::host_allowed(std::string_view host_header) const {
    const auto name = host_name(host_header);
    if (name.empty()) return false;
    // *.localhost always resolves to this machine.
    if (is_address_literal(name) || name.ends_with(".localhost")) return true;
    return std::find(hosts_.begin(), hosts_.end(), name) != hosts_.end();
}

bool OriginPolicy::origin_allowed(std::string_view origin) const {
    const auto normalised = without_trailing_slash(origin);
    if (std::find(origins_.begin(), origins_.end(), normalised) != origins_.end()) return true;
    const auto scheme_end = normalised.find("://");
    if (scheme_end == std::string::npos) return false;  // "null" and anything unreadable
    const auto scheme = normalised.substr(0, scheme_end);
    if (scheme != "http" && scheme != "https") return false;
    const auto authority = std::string_view(normalised).substr(scheme_end + 3);
    if (authority.empty() || authority.find('/') != std::string_view::npos) return false;
    // The service's own pages come from one of its names, as do pages of other services on this
    // machine (a development server on another port).
    return host_allowed(authority);
}

std::optional<Response> OriginPolicy::refusal(const Request& request, bool websocket_upgrade) const {
    // A request without a Host header passes this check; an empty one does not.
    if (auto host = request.header("host"); host && !host_allowed(*host))
        return Response::error(403, messages::host_not_allowed(*host));
    auto origin = request.header("origin");
    if (!origin || origin_allowed(*origin)) return std::nullopt;
    // A foreign origin is refused for WebSocket upgrades, methods that may change something and
    // CORS preflights. Other reads go through: without CORS headers in the answer, a browser keeps
    // it from the foreign page.
    if (websocket_upgrade || is_unsafe_method(request.method) || request.header("access-control-request-method"))
        return Response::error(403, messages::origin_not_allowed(*origin));
    return std::nullopt;
}

}  // namespace zorvel::http
