/*
 * Runs a step function repeatedly on an Asio timer. Each start creates a Run that the pending
 * handler shares, so a late handler can still read the stopped flag after the StepTimer has gone.
 * Control circles from arm to on_expiry, through the step and back to arm, until the step answers
 * false or throws, or the run is stopped.
 */
#include "core/playback/step_timer.hpp"

#include "platform/logging/logging.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <exception>

namespace zorvel::core {

struct StepTimer::Run {
    Run(boost::asio::any_io_executor executor, Duration period, Step step, StepTimer* owner)
        : timer(std::move(executor)), period(period), step(std::move(step)), owner(owner) {}

    boost::asio::steady_timer timer;
    Duration period;
    Step step;
    // Valid while !stopped: the owner stops its run before it forgets it or is destroyed.
    StepTimer* owner;
    bool stopped = false;
};

StepTimer::StepTimer(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

StepTimer::~StepTimer() { stop(); }

void StepTimer::start(Duration first_delay, Duration period, Step step) {
    stop();
    run_ = std::make_shared<Run>(executor_, period, std::move(step), this);
    arm(run_, first_delay);
}

void StepTimer::stop() {
    // Counted even when nothing runs, so every call changes the generation.
    ++generation_;
    if (!run_) return;
    run_->stopped = true;
    run_->timer.cancel();
    // Drops only the owner's share: a step that stops its own timer is still executing, and its
    // handler keeps the Run alive.
    run_.reset();
}

void StepTimer::arm(const std::shared_ptr<Run>& run, Duration delay) {
    run->timer.expires_after(delay);
    run->timer.async_wait([run](const boost::system::error_code& ec) {
        if (ec == boost::asio::error::operation_aborted || run->stopped) return;
        if (ec) {
            logging::get("zorvel.playback")->error("Minuterie de lecture interrompue : {}", ec.message());
            run->owner->stop();
            return;
        }
        on_expiry(run);
    });
}

void StepTimer::on_expiry(const std::shared_ptr<Run>& run) {
    // Stays false when the step throws, so a failing step ends the run.
    bool again = false;
    try {
        again = run->step();
    } catch (const std::exception& e) {
        // A timer step runs outside any command: its failure must not escape the event loop.
        logging::get("zorvel.playback")->error("Erreur dans une minuterie de lecture : {}", e.what());
    }
    // The step may have stopped, replaced or destroyed the owner, so owner must not be touched
    // before this check.
    if (run->stopped) return;
    if (again) {
        // The delay counts from now, after the step, so a slow step pushes later ones back.
        arm(run, run->period);
    } else {
        run->owner->stop();
    }
}

}  // namespace zorvel::core
