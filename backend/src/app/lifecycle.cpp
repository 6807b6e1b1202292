/*
 * Walks two stored step lists, running each step on the loop or on the calling thread, where an
 * exception ends the start but not the stop. The lists begin empty, so set_steps must come first:
 * a walk over an empty list does nothing and succeeds.
 */
#include "app/lifecycle.hpp"

#include "core/service/loop_hop.hpp"
#include "platform/logging/logging.hpp"

namespace zorvel::app {

namespace {
auto log() { return logging::get("zorvel.app"); }
}  // namespace

void Lifecycle::set_steps(std::vector<core::SequenceStep> start, std::vector<core::SequenceStep> stop) {
    start_ = std::move(start);
    stop_ = std::move(stop);
}

void Lifecycle::run(const core::SequenceStep& step) {
    if (step.thread == core::StepThread::loop)
        core::call_on_loop(loop_, step.run);
    else
        step.run();
}

void Lifecycle::run_start() {
    for (const auto& step : start_) {
        try {
            run(step);
        } catch (const std::exception& e) {
            log()->error("Échec du démarrage à l'étape {} : {}", step.name, e.what());
            // Later steps do not run, and the steps already done are not undone here.
            throw;
        }
    }
}

void Lifecycle::run_stop() {
    for (const auto& step : stop_) {
        try {
            run(step);
        } catch (const std::exception& e) {
            log()->error("Échec de l'arrêt à l'étape {} : {}", step.name, e.what());
        }
    }
}

}  // namespace zorvel::app
