#pragma once
//! Routes declared in groups, matched in the order the groups were attached.
//!
//! A path that matches an earlier route but not its method keeps looking in later routes; only
//! when no route has the method does the request get 405. Static areas come after the routes.

#include "platform/http/http_types.hpp"
#include "platform/http/validation.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::http {

class WsHandler;

using Handler = std::function<Response(Request&)>;

/// Where a handler runs: the event loop (short, non-blocking work) or the worker pool (anything
/// that may block: database writes, file system work).
enum class RunOn { loop, worker };

/// How the server reads the body before calling the handler.
enum class BodyKind { none, json, multipart };

/// The largest file a multipart route takes, and its answer (400) to a larger one: checked while
/// the body is read, so an oversized file is never written to the disk whole.
struct FileLimit {
    std::uint64_t bytes;
    std::string detail;
};

struct RouteOptions {
    RunOn run_on = RunOn::worker;
    /// For a worker route: runs the handler on this executor instead of the worker pool. A handler
    /// that must wait its turn for a scarce resource (a lane of one thread) then waits there, and
    /// holds no worker that every other route needs meanwhile.
    std::optional<boost::asio::any_io_executor> executor = {};
    BodyKind body = BodyKind::none;
    BodySchema schema = {};  // for BodyKind::json
    std::optional<FileLimit> file_limit = {};  // for BodyKind::multipart
};

struct Route {
    std::string method;
    std::string pattern;  // "/api/videos/{video_id:int}/stream"
    Handler handler;
    RouteOptions options;
};

/// Routes of one area, in declaration order.
class RouteGroup {
public:
    explicit RouteGroup(std::string name) : name_(std::move(name)) {}
    RouteGroup& add(std::string method, std::string pattern, Handler handler, RouteOptions options = {});
    RouteGroup& get(std::string pattern, Handler h, RouteOptions o = {}) { return add("GET", std::move(pattern), std::move(h), std::move(o)); }
    RouteGroup& post(std::string pattern, Handler h, RouteOptions o = {}) { return add("POST", std::move(pattern), std::move(h), std::move(o)); }
    RouteGroup& put(std::string pattern, Handler h, RouteOptions o = {}) { return add("PUT", std::move(pattern), std::move(h), std::move(o)); }
    RouteGroup& patch(std::string pattern, Handler h, RouteOptions o = {}) { return add("PATCH", std::move(pattern), std::move(h), std::move(o)); }
    RouteGroup& del(std::string pattern, Handler h, RouteOptions o = {}) { return add("DELETE", std::move(pattern), std::move(h), std::move(o)); }
    RouteGroup& websocket(std::string path, std::shared_ptr<WsHandler> handler);

    const std::string& name() const { return name_; }

private:
    friend class Router;
    std::string name_;
    std::vector<Route> routes_;
    std::vector<std::pair<std::string, std::shared_ptr<WsHandler>>> websockets_;
};

/// A directory served read-only below a path prefix.
struct StaticMount {
    std::string prefix;  // "/api/thumbnails" or "/"
    std::filesystem::path dir;
    bool site = false;   // front end: index.html for directories, 404.html for unknown paths
};

struct RouteMatch {
    enum class Kind { route, static_file, not_found, method_not_allowed };
    Kind kind = Kind::not_found;
    const Route* route = nullptr;
    std::map<std::string, std::string> params;
    const StaticMount* mount = nullptr;
    std::string rest;  // for static files: the path below the mount's prefix, still encoded
    std::vector<std::string> allowed;  // for 405: the methods the path has
};

class Router {
public:
    void add_group(RouteGroup group);
    void add_static(StaticMount mount);

    /// Matches a decoded path. Integer parameters are checked by check_params().
    RouteMatch match(std::string_view method, std::string_view path) const;
    std::shared_ptr<WsHandler> websocket(std::string_view path) const;

    /// Throws ValidationError when a typed path parameter does not have its type.
    static void check_params(const Route& route, const std::map<std::string, std::string>& params);

    std::size_t route_count() const { return routes_.size(); }
    /// Every route in match order, for the check that each one has its audience.
    std::vector<const Route*> routes() const;

private:
    struct Compiled {
        Route route;
        std::vector<std::string> segments;  // literal text, or "{name}" / "{name:int}" / "{name:path}"
    };
    static std::optional<std::map<std::string, std::string>> match_segments(const Compiled& c,
                                                                            const std::vector<std::string_view>& parts);
    std::vector<Compiled> routes_;
    std::vector<StaticMount> mounts_;
    std::vector<std::pair<std::string, std::shared_ptr<WsHandler>>> websockets_;
};

std::vector<std::string_view> split_path(std::string_view path);

}  // namespace zorvel::http
