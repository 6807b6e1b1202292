#pragma once
//! A database session driven from the event loop whose statements run on the worker pool.

#include "core/db/session.hpp"
#include "core/service/loop_hop.hpp"

#include <type_traits>
#include <utility>

namespace zorvel::core {

/// The session of a task that lives on the event loop (a WebSocket connection's commands): each call hands
/// its database work to the worker pool and the loop awaits it, so a write lock held elsewhere delays only
/// this task. The task awaits one call before making the next, so the session is never used by two
/// threads at once.
class WorkerSession {
public:
    WorkerSession(boost::asio::any_io_executor workers, db::Session& session)
        : workers_(std::move(workers)), session_(&session) {}

    template <typename Work>
    boost::asio::awaitable<std::invoke_result_t<Work&, db::Session&>> operator()(Work work) const {
        return on_workers(workers_, [session = session_, work = std::move(work)]() mutable { return work(*session); });
    }

private:
    boost::asio::any_io_executor workers_;
    db::Session* session_;
};

}  // namespace zorvel::core
