/*
 * Polls a folder in a loop: each turn takes one size reading, feeds it with the elapsed time to
 * SizeSettling, and either returns on its outcome or sleeps for the wait it asked for, with all
 * timing going through SettleClock.
 */
#include "media/audio/folder_settling.hpp"

#include "media/watched/size_settling.hpp"

#include <chrono>
#include <thread>

namespace zorvel::media {

namespace fs = std::filesystem;

SettleClock SettleClock::steady() {
    return {[] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            },
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }};
}

bool wait_for_folder_to_stabilize(const fs::path& dir, int stable_secs, double timeout, const SettleClock& clock) {
    using std::chrono::duration;
    using std::chrono::milliseconds;
    SizeSettling settling({.stable_checks = stable_secs,
                           .interval = milliseconds(1000),
                           .unreadable_retry = milliseconds(500),
                           .timeout = std::chrono::duration_cast<milliseconds>(duration<double>(timeout))});
    const double start = clock.now();
    for (;;) {
        auto reading = SizeReading::of_folder(dir);
        // This wait also covers a folder that does not exist yet.
        if (reading.state == SizeReading::State::gone) reading.state = SizeReading::State::unreadable;
        // Elapsed time is measured from the start, not summed from the sleeps, so the time spent
        // reading a large folder counts towards the timeout too.
        const auto elapsed = std::chrono::duration_cast<milliseconds>(duration<double>(clock.now() - start));
        const auto next = settling.feed(reading, elapsed);
        // An outcome other than settled gives false.
        if (next.outcome) return *next.outcome == SettleOutcome::settled;
        clock.sleep(duration<double>(next.wait).count());
    }
}

}  // namespace zorvel::media
