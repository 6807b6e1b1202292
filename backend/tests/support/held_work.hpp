#pragma once
//! A piece of work that holds the thread running it until the test opens it (at the latest when the
//! test ends, whatever happened): for tests of which waiting work a busy pool takes next.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace zorvel::test {

class HeldWork {
public:
    ~HeldWork() { open(); }
    /// The work to post. It keeps what it waits on alive by itself: it may still be waking up when
    /// this object goes.
    std::function<void()> work() {
        return [entered = entered_, opened = opened_] {
            entered->set_value();
            opened.wait();
        };
    }
    void await_entered() { entered_future_.wait(); }
    /// For work posted where it might never be taken: false when `limit` passed first.
    bool await_entered(std::chrono::milliseconds limit) {
        return entered_future_.wait_for(limit) == std::future_status::ready;
    }
    bool entered() { return entered_future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    void open() { std::call_once(once_, [this] { open_.set_value(); }); }

private:
    std::shared_ptr<std::promise<void>> entered_ = std::make_shared<std::promise<void>>();
    std::promise<void> open_;
    std::future<void> entered_future_ = entered_->get_future();
    std::shared_future<void> opened_ = open_.get_future().share();
    std::once_flag once_;
};

}  // namespace zorvel::test
