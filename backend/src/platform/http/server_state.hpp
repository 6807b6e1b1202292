/*
 * Owns the pools, limits and tables that one server's connections work with, built from a single
 * set of options. It derives from enable_shared_from_this, so it has to be held by a shared_ptr
 * before shared_from_this() is called.
 */
#pragma once
//! What the listener and every HTTP session of one server share. Touched on the loop only, but
//! for the pools.

#include "platform/http/body_budget.hpp"
#include "platform/http/connection_table.hpp"
#include "platform/http/file_sender.hpp"
#include "platform/http/origin_policy.hpp"
#include "platform/http/router.hpp"
#include "platform/http/server.hpp"
#include "platform/http/websocket_session.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <set>

namespace zorvel::http {

struct ServerState : std::enable_shared_from_this<ServerState> {
    ServerState(boost::asio::io_context& l, std::shared_ptr<const Router> r, ServerOptions o)
        : loop(l), router(std::move(r)), options(std::move(o)), workers(options.worker_threads),
          files(options.file_threads), policy(options.allowed_hosts, options.allowed_origins),
          bodies(options.body_memory_limit) {}

    FileSending file_sending() { return {options.chunk_size, options.idle_timeout, files.get_executor()}; }

    // Held by reference, so the io_context must outlive this state.
    boost::asio::io_context& loop;
    std::shared_ptr<const Router> router;
    // Must stay declared above the pools, the policy and the budget: members are initialised in
    // declaration order, and those read their settings from here after `o` has been moved from.
    ServerOptions options;
    boost::asio::thread_pool workers;
    boost::asio::thread_pool files;
    OriginPolicy policy;
    ConnectionTable connections;
    std::set<std::shared_ptr<WebSocketSession>> ws_sessions;
    BodyBudget bodies;
};

}  // namespace zorvel::http
