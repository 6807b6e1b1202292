/*
 * Keeps one flag per thread, which each guard sets and later restores, so guards can nest.
 */
#include "core/db/loop_thread.hpp"

namespace zorvel::db {

namespace {
thread_local bool marked = false;
}

EventLoopThread::EventLoopThread() noexcept : was_marked_(marked) { marked = true; }

EventLoopThread::~EventLoopThread() { marked = was_marked_; }

bool on_event_loop_thread() noexcept { return marked; }

}  // namespace zorvel::db
