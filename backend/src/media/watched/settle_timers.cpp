/*
 * Watches many arriving entries at once on a single thread that runs an asio event loop. Calls
 * from other threads only queue work; on the loop, each wait measures its entry, feeds the reading
 * to its own SizeSettling, then either reports an outcome or sets a timer for the next look. Since
 * all of this shares one thread, the waits need no lock, but a slow measure or callback delays the
 * others.
 */
#include "media/watched/settle_timers.hpp"

#include "platform/logging/logging.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <thread>

namespace zorvel::media {

namespace asio = boost::asio;
using steady = std::chrono::steady_clock;

struct SettleTimers::Impl {
    SettlingRules rules;
    asio::io_context context{1};
    // Without this guard the loop would run out of work and the thread would end before the first
    // entry arrives.
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    std::thread thread;

    // One entry being waited for; keeps itself alive through its timer's handler.
    struct Wait : std::enable_shared_from_this<Wait> {
        Wait(asio::io_context& context, SettlingRules rules, Measure measure, Done done)
            : timer(context), settling(rules), measure(std::move(measure)), done(std::move(done)) {}

        void check() {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - started);
            const auto next = settling.feed(measure(), elapsed);
            // No timer is set on this path, so nothing holds the wait any longer and it is freed
            // once the callback returns.
            if (next.outcome) return done(*next.outcome, settling.last_size());
            timer.expires_after(next.wait);
            timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
                if (!ec) self->check();
            });
        }

        asio::steady_timer timer;
        SizeSettling settling;
        Measure measure;
        Done done;
        steady::time_point started = steady::now();
    };
};

SettleTimers::SettleTimers(SettlingRules rules) : impl_(std::make_unique<Impl>()) {
    impl_->rules = rules;
    impl_->thread = std::thread([impl = impl_.get()] {
        for (;;) {
            // An exception from a handler leaves run(), which may be called again to go on with
            // the remaining handlers. A wait whose check threw has no timer set and is dropped.
            try {
                impl->context.run();
                return;
            } catch (const std::exception& e) {
                logging::get("zorvel.watcher")->error("Attente de stabilisation interrompue : {}", e.what());
            }
        }
    });
}

SettleTimers::~SettleTimers() { stop(); }

void SettleTimers::post(std::function<void()> task) { asio::post(impl_->context, std::move(task)); }

void SettleTimers::settle(Measure measure, Done done) {
    asio::post(impl_->context, [impl = impl_.get(), measure = std::move(measure), done = std::move(done)]() mutable {
        std::make_shared<Impl::Wait>(impl->context, impl->rules, std::move(measure), std::move(done))->check();
    });
}

void SettleTimers::stop() {
    // A second call, such as the destructor's after an explicit stop, finds the thread joined and
    // does nothing. It must not come from a task on the timers' thread, which would then join
    // itself.
    if (!impl_->thread.joinable()) return;
    impl_->work.reset();
    impl_->context.stop();
    impl_->thread.join();
}

}  // namespace zorvel::media
