/*
 * Keeps two queues under one mutex and posts an anonymous turn to the threads for each piece of
 * work; a turn picks its work when it starts. With folder imports A and B waiting, an upload
 * posted next is taken by the first free turn.
 */
#include "core/service/import_pool.hpp"

#include <boost/asio/post.hpp>

namespace zorvel::core {

ImportPool::ImportPool(std::size_t threads) : threads_(threads) {}

ImportPool::~ImportPool() {
    stop();
    threads_.join();
}

void ImportPool::post(ImportOrigin origin, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        (origin == ImportOrigin::person ? person_ : folder_).push_back(std::move(work));
    }
    // One turn per piece of work: which piece a turn runs is decided only when a thread takes it.
    boost::asio::post(threads_, [this] { run_next(); });
}

void ImportPool::run_next() {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex_);
        auto& queue = !person_.empty() ? person_ : folder_;
        // A turn already under way when stop empties the queues finds nothing to do.
        if (queue.empty()) return;
        work = std::move(queue.front());
        queue.pop_front();
    }
    work();
}

void ImportPool::stop() {
    // Swapped out so that the dropped functions, and what they captured, are destroyed after the
    // lock is released.
    std::deque<std::function<void()>> person, folder;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        person.swap(person_);
        folder.swap(folder_);
    }
    threads_.stop();
}

std::size_t ImportPool::waiting() const {
    std::lock_guard lock(mutex_);
    return person_.size() + folder_.size();
}

}  // namespace zorvel::core
