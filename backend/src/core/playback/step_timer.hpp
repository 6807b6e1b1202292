#pragma once
//! A repeating steady timer on the event loop whose stopped or replaced runs never call back again.

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace zorvel::core {

/// Calls a step function after a first delay, then once per period, for as long as the step answers true.
///
/// Cancelling an Asio timer is not enough to stop a countdown: when the timer has already expired its
/// handler is queued and runs anyway with success. Each run therefore carries its own stopped flag, set by
/// stop(), by a new start() and by the destructor, and checked before every step. A step may stop or
/// restart its own timer. Used from the event loop thread only.
class StepTimer {
public:
    using Duration = std::chrono::steady_clock::duration;
    /// Answers whether another step should follow.
    using Step = std::function<bool()>;

    explicit StepTimer(boost::asio::any_io_executor executor);
    ~StepTimer();
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

    /// Replaces any running run by a new one.
    void start(Duration first_delay, Duration period, Step step);
    /// Ends the running run, if any; its queued steps are dropped.
    void stop();
    bool running() const { return run_ != nullptr; }
    /// Changes at every start() and stop(): a step compares it before and after a callback to learn
    /// whether the callback replaced or ended the run.
    std::uint64_t generation() const { return generation_; }

private:
    struct Run;
    static void arm(const std::shared_ptr<Run>& run, Duration delay);
    static void on_expiry(const std::shared_ptr<Run>& run);

    boost::asio::any_io_executor executor_;
    std::shared_ptr<Run> run_;
    std::uint64_t generation_ = 0;
};

}  // namespace zorvel::core
