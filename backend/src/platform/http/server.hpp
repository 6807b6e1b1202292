#pragma once
//! The HTTP/1.1 and WebSocket server: one event loop for the connections, a worker pool for
//! blocking handlers, and background threads for reading files that are streamed out.

#include "platform/http/router.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::http {

/// Asked on the loop once a request has matched a route, before its body is read, so that a caller
/// who may not call the route never gets to send one: an answer refuses the request with it. It must
/// not block.
using RouteGate = std::function<std::optional<Response>(const Request& request, const Route& route)>;

struct ServerOptions {
    std::string address = "0.0.0.0";
    std::uint16_t port = 8000;  // 0: chosen by the system
    std::size_t worker_threads = 8;
    std::size_t file_threads = 2;
    std::filesystem::path temp_dir;              // multipart spooling
    std::uint64_t body_limit = 16 * 1024 * 1024;  // non-multipart bodies
    std::size_t ws_queue_limit = 512;             // frames waiting for one slow client
    std::size_t ws_queue_bytes = 8 * 1024 * 1024;  // and their bytes
    std::uint64_t body_memory_limit = 64 * 1024 * 1024;  // bodies being read, all connections together
    /// Open connections beyond which the oldest idle ones are closed for new ones; 0: derived
    /// from the descriptor limit, keeping room for files, the database and child processes.
    std::size_t max_connections = 0;
    std::vector<std::string> allowed_hosts;    // names besides the machine's own (OriginPolicy)
    std::vector<std::string> allowed_origins;  // whole origins besides those of allowed hosts
    std::chrono::seconds idle_timeout{120};       // keep-alive and stalled transfers
    std::size_t chunk_size = 4 * 1024 * 1024;     // most a sendfile call offers for a file body
    RouteGate gate = {};                          // none: every caller may call every route
};

class Server {
public:
    Server(boost::asio::io_context& loop, std::shared_ptr<const Router> router, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Binds and listens; returns the bound port. Throws when the address is taken.
    std::uint16_t listen();
    /// Starts accepting on the loop (call after listen()).
    void start();
    /// Stops accepting and closes every open connection. Call on the loop.
    void stop();
    /// Waits for the worker threads; after stop() and once the loop has ended.
    void join();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace zorvel::http
