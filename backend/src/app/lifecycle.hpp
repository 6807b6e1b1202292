#pragma once
//! The start and stop sequences of the service: named steps run in order on the event loop.

#include <functional>
#include <string>
#include <vector>

namespace zorvel::app {

class Lifecycle {
public:
    using Step = std::function<void()>;
    void on_start(std::string name, Step step) { start_.push_back({std::move(name), std::move(step)}); }
    void on_stop(std::string name, Step step) { stop_.push_back({std::move(name), std::move(step)}); }

    /// Runs every start step in order; the first error is logged and rethrown (the service does
    /// not serve).
    void run_start();
    /// Runs the stop steps in order; an error is logged and ends the sequence at that step.
    void run_stop();

    std::vector<std::string> start_names() const;
    std::vector<std::string> stop_names() const;

private:
    struct Named {
        std::string name;
        Step step;
    };
    std::vector<Named> start_, stop_;
};

}  // namespace zorvel::app
