#pragma once
//! A pool of import threads that takes the imports a person asked for before those of the watched
//! folders.

#include <boost/asio/thread_pool.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace zorvel::core {

/// Who asked for a piece of work.
enum class ImportOrigin {
    person,  // an upload or an action in the pages: someone waits for it
    folder,  // a file dropped into a watched folder: a share may drop thousands at once
};

/// Runs at most `threads` pieces of work at a time, like a thread pool, but picks the next one when a
/// thread comes free: the oldest one a person asked for, else the oldest folder import. A backlog of
/// dropped files therefore never holds an upload made meanwhile behind it.
class ImportPool {
public:
    explicit ImportPool(std::size_t threads);
    /// Drops the work not yet started and waits for the running work to end.
    ~ImportPool();
    ImportPool(const ImportPool&) = delete;
    ImportPool& operator=(const ImportPool&) = delete;

    void post(ImportOrigin origin, std::function<void()> work);
    /// Drops the work not yet started; the running work ends by itself.
    void stop();
    /// Pieces of work waiting for a thread.
    std::size_t waiting() const;

private:
    void run_next();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> person_;
    std::deque<std::function<void()>> folder_;
    bool stopped_ = false;
    // Last: its threads are joined before the queues they read go away.
    boost::asio::thread_pool threads_;
};

}  // namespace zorvel::core
