#pragma once
//! Keeps the mark of each cinema channel's scheduled class in step with what the channel plays, so
//! that after a hard stop of the service the next start knows which class was cut off, and where.

#include "core/db/engine.hpp"
#include "core/db/session.hpp"
#include "core/playback/channel.hpp"
#include "live/playback_state.hpp"
#include "platform/scheduler/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvel::scheduling {

struct ScheduledClassWatchOptions {
    std::shared_ptr<db::Engine> engine;
    /// Where the marks are written, one at a time and in the order of the changes; at once on the
    /// calling thread when empty (tests).
    boost::asio::any_io_executor workers;
    std::shared_ptr<const scheduler::Clock> clock;  // the system clock when null
    /// How often a playing class's position is written at most: the point a resume goes back to.
    std::chrono::milliseconds position_period{std::chrono::seconds(5)};
};

/// Lives on the event loop like the states it follows: launched() and observe() are called there and
/// only hand the writes to the workers. Writes queued when stop() runs are dropped.
class ScheduledClassWatch {
public:
    explicit ScheduledClassWatch(ScheduledClassWatchOptions options);

    /// Marks are written from now on.
    void start();
    /// The clean stop of the service, on the loop: nothing is followed, and no mark written, any more.
    void stop_following();
    /// Then, off the loop: every mark is removed, so that the next start offers nothing.
    void clear_marks();
    /// Both on the calling thread.
    void stop();

    /// A schedule has just launched `target_type` `target_id` on `channel`; `state` is the channel's
    /// state after the launch.
    void launched(core::Channel channel, std::string_view target_type, std::int64_t target_id,
                  const live::CinemaState& state);
    /// Every change of the cinema channels: the mark follows the video and its position, and goes when
    /// the channel plays something else or nothing.
    void observe(core::Channel channel, const live::CinemaState& state);

private:
    struct Watched {
        std::string target_type;
        std::int64_t target_id = 0;
        std::optional<std::int64_t> video_id;
        double saved_position = 0;
        std::chrono::steady_clock::time_point saved_at;
    };
    struct Writer;

    void write(std::function<void(db::Session&)> work);

    ScheduledClassWatchOptions options_;
    std::shared_ptr<const scheduler::Clock> clock_;
    std::shared_ptr<Writer> writer_;
    std::map<core::Channel, Watched> watched_;
};

}  // namespace zorvel::scheduling
