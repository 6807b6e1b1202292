#pragma once
//! The start and stop sequences of the service: the steps the subsystems registered, in the order
//! the application gave them, each on its own side of the loop.

#include "core/service/assembly.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <vector>

namespace zorvel::app {

/// Runs off the loop, on one worker at a time: a step marked for the loop is handed to it and
/// awaited, every other step (the database, the disk, the host) runs right there, so that the loop
/// keeps its connections and timers going meanwhile and never waits on SQLite.
class Lifecycle {
public:
    explicit Lifecycle(boost::asio::any_io_executor loop) : loop_(std::move(loop)) {}

    void set_steps(std::vector<core::SequenceStep> start, std::vector<core::SequenceStep> stop);

    /// Runs every start step in order; the first error is logged and rethrown (the service does
    /// not serve).
    void run_start();
    /// Runs every stop step in order. A failing step is logged and the next ones still run: a stop
    /// that gave up half-way would leave conversions running and a class marked as cut off.
    void run_stop();

private:
    void run(const core::SequenceStep& step);

    boost::asio::any_io_executor loop_;
    std::vector<core::SequenceStep> start_, stop_;
};

}  // namespace zorvel::app
