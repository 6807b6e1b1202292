#pragma once
//! Work handed between the event loop, which owns the live states, and the worker pool, which waits on
//! the database: the loop never calls SQLite, a worker never touches a live state.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zorvel::core {

/// Runs `work` on the worker pool and resumes the awaiting coroutine on its own executor with the result,
/// or with the exception the work threw. The loop goes on serving everyone else meanwhile.
template <typename Work>
boost::asio::awaitable<std::invoke_result_t<Work&>> on_workers(boost::asio::any_io_executor workers, Work work) {
    using Result = std::invoke_result_t<Work&>;
    // Named, never a temporary of the co_await expression: g++ 12 destroys such temporaries twice, and
    // this one holds the caller's captures.
    auto task = [work = std::move(work)]() mutable -> boost::asio::awaitable<Result> { co_return work(); };
    co_return co_await boost::asio::co_spawn(std::move(workers), std::move(task), boost::asio::use_awaitable);
}

/// Runs `work` on the event loop from a worker thread and waits for its result (or rethrows its
/// exception). Called on the loop's own thread it runs at once. A worker must never wait on a loop that
/// will not run again: once the loop is stopped (the service is shutting down) the wait ends with
/// std::runtime_error, and the pools can be joined.
template <typename Work>
std::invoke_result_t<Work&> call_on_loop(const boost::asio::any_io_executor& loop, Work work) {
    using Result = std::invoke_result_t<Work&>;
    const auto* io = loop.target<boost::asio::io_context::executor_type>();
    if (io && io->running_in_this_thread()) return work();
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    auto result = task->get_future();
    boost::asio::post(loop, [task] { (*task)(); });
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (io && io->context().stopped()) throw std::runtime_error("boucle d'événements arrêtée");
    }
    return result.get();
}

}  // namespace zorvel::core
