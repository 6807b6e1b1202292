#pragma once
//! The mark of the event loop's thread, which the database sessions check.

namespace zorvel::db {

/// Marks the calling thread as the event loop's for the lifetime of the object. A session that
/// takes a connection on that thread would hold every screen, every socket and every timer for as
/// long as SQLite waits on a lock: debug builds stop right there (see Session), so the rule shows
/// up in the first test that breaks it rather than in a studio on a busy evening.
class EventLoopThread {
public:
    EventLoopThread() noexcept;
    ~EventLoopThread();
    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

private:
    bool was_marked_;
};

/// True on a thread that runs the event loop.
bool on_event_loop_thread() noexcept;

}  // namespace zorvel::db
