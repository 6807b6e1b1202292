#pragma once
//! Driving an io_context from a test until a condition holds.

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>

namespace zorvel::test {

/// Runs the loop one handler at a time until `done` holds; false when `limit` passed first.
inline bool run_io_until(boost::asio::io_context& io, const std::function<bool()>& done,
                         std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        if (io.stopped()) io.restart();
        io.run_one_for(deadline - now);
    }
    return true;
}

}  // namespace zorvel::test
