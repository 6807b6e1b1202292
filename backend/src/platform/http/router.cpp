/*
 * Turns a method and a path into a route, a static mount, a 405 or a 404. Patterns and request
 * paths go through the same split_path, so routes are compared segment by segment, and repeated or
 * trailing slashes make no difference to them. Groups and mounts must be added before matching
 * starts: a match points into the router's vectors, which a later addition may reallocate, and
 * nothing here locks. Typed parameters match as plain text and are tested afterwards by
 * check_params, so a bad integer fails the chosen route instead of moving the search to the next
 * one.
 */
#include "platform/http/router.hpp"

#include <algorithm>

namespace zorvel::http {

// The views point into `path`, which must outlive them. "//a/b/" gives "a" and "b"; "" and "/"
// give an empty list.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        if (i >= path.size()) break;
        auto j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        parts.push_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

RouteGroup& RouteGroup::add(std::string method, std::string pattern, Handler handler, RouteOptions options) {
    routes_.push_back({std::move(method), std::move(pattern), std::move(handler), std::move(options)});
    return *this;
}

RouteGroup& RouteGroup::websocket(std::string path, std::shared_ptr<WsHandler> handler) {
    websockets_.emplace_back(std::move(path), std::move(handler));
    return *this;
}

void Router::add_group(RouteGroup group) {
    for (auto& r : group.routes_) {
        Compiled c;
        // Segments are copied into strings because the views point into r.pattern, which the next
        // line moves away.
        for (auto s : split_path(r.pattern)) c.segments.emplace_back(s);
        c.route = std::move(r);
        routes_.push_back(std::move(c));
    }
    for (auto& w : group.websockets_) websockets_.push_back(std::move(w));
}

// Trailing slashes go, so that match() can look for the border right after the prefix: "/media/"
// becomes "/media", while "/" stays as the root mount.
void Router::add_static(StaticMount mount) {
    while (mount.prefix.size() > 1 && mount.prefix.back() == '/') mount.prefix.pop_back();
    mounts_.push_back(std::move(mount));
}

std::optional<std::map<std::string, std::string>> Router::match_segments(const Compiled& c,
                                                                         const std::vector<std::string_view>& parts) {
    std::map<std::string, std::string> params;
    std::size_t i = 0;
    for (std::size_t s = 0; s < c.segments.size(); ++s) {
        const auto& seg = c.segments[s];
        const bool is_param = seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
        if (is_param) {
            const auto inner = seg.substr(1, seg.size() - 2);
            const auto colon = inner.find(':');
            const auto name = inner.substr(0, colon);
            const auto kind = colon == std::string::npos ? std::string() : inner.substr(colon + 1);
            // Takes all the remaining segments, at least one: "/f/{p:path}" on "/f/a//b" gives p =
            // "a/b". A pattern segment placed after it finds nothing left and fails the match.
            if (kind == "path") {
                if (i >= parts.size()) return std::nullopt;
                std::string rest;
                for (; i < parts.size(); ++i) rest += (rest.empty() ? "" : "/") + std::string(parts[i]);
                params[name] = rest;
                continue;
            }
            if (i >= parts.size()) return std::nullopt;
            params[name] = std::string(parts[i++]);
        } else {
            if (i >= parts.size() || parts[i] != seg) return std::nullopt;
            ++i;
        }
    }
    if (i != parts.size()) return std::nullopt;
    return params;
}

RouteMatch Router::match(std::string_view method, std::string_view path) const {
    RouteMatch result;
    const auto parts = split_path(path);
    // HEAD is also served by GET routes; whichever of a HEAD or a GET route was added first wins.
    const std::string_view effective = method == "HEAD" ? std::string_view("GET") : method;
    for (const auto& c : routes_) {
        auto params = match_segments(c, parts);
        if (!params) continue;
        if (c.route.method == method || c.route.method == effective) {
            result.kind = RouteMatch::Kind::route;
            result.route = &c.route;
            result.params = std::move(*params);
            return result;
        }
        if (std::find(result.allowed.begin(), result.allowed.end(), c.route.method) == result.allowed.end())
            result.allowed.push_back(c.route.method);
    }
    // A path that some route knows under another method stops here, so even a root mount does not
    // see it.
    if (!result.allowed.empty()) {
        result.kind = RouteMatch::Kind::method_not_allowed;
        return result;
    }
    for (const auto& m : mounts_) {
        const bool root = m.prefix == "/";
        if (!root) {
            if (path.substr(0, m.prefix.size()) != m.prefix) continue;
            // The prefix must end at a segment border: "/media" covers "/media/a" but not
            // "/mediafiles".
            if (path.size() > m.prefix.size() && path[m.prefix.size()] != '/') continue;
        }
        if (effective != "GET") {
            result.kind = RouteMatch::Kind::method_not_allowed;
            result.allowed = {"GET", "HEAD"};
            return result;
        }
        result.kind = RouteMatch::Kind::static_file;
        result.mount = &m;
        // Keeps its leading slash: "/media/a.jpg" under "/media" leaves "/a.jpg", and the bare
        // prefix leaves an empty string.
        result.rest = std::string(root ? path : path.substr(m.prefix.size()));
        return result;
    }
    return result;
}

// Compares the whole path as text, unlike routes: a trailing slash is enough to miss.
std::shared_ptr<WsHandler> Router::websocket(std::string_view path) const {
    for (const auto& [p, h] : websockets_)
        if (p == path) return h;
    return nullptr;
}

// Expects the parameters that match() produced for this same route, since at() throws on a missing
// name. Issues are gathered first, so one error reports every bad integer.
void Router::check_params(const Route& route, const std::map<std::string, std::string>& params) {
    std::vector<ValidationIssue> issues;
    for (auto seg : split_path(route.pattern)) {
        if (seg.size() < 2 || seg.front() != '{') continue;
        const auto inner = seg.substr(1, seg.size() - 2);
        const auto colon = inner.find(':');
        if (colon == std::string_view::npos || inner.substr(colon + 1) != "int") continue;
        const std::string name(inner.substr(0, colon));
        const auto& value = params.at(name);
        if (!is_integer_text(value))
            issues.push_back({"int_parsing", {"path", name},
                              "Input should be a valid integer, unable to parse string as an integer", value});
    }
    if (!issues.empty()) throw ValidationError(std::move(issues));
}

std::vector<const Route*> Router::routes() const {
    std::vector<const Route*> all;
    all.reserve(routes_.size());
    for (const auto& c : routes_) all.push_back(&c.route);
    return all;
}

}  // namespace zorvel::http
