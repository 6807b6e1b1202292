#include "scheduling/scheduled_class_watch.hpp"

#include "core/db/enums.hpp"
#include "live/playback_state.hpp"
#include "platform/logging/logging.hpp"
#include "scheduling/scheduled_class.hpp"

#include <boost/asio/post.hpp>

#include <cmath>
#include <deque>
#include <mutex>
#include <utility>

namespace zorvel::scheduling {

namespace {

auto log() { return logging::get("zorvel.scheduler"); }

std::optional<std::int64_t> video_of(const live::CinemaState& state) {
    if (!state.current_video) return std::nullopt;
    return state.current_video->id;
}

// Whether the channel still plays what the schedule launched: the video alone, or any video of the
// playlist (with its waits between videos). A stop, the end, or anything loaded over it ends it.
bool still_playing(const std::string& target_type, std::int64_t target_id, const live::CinemaState& state) {
    using live::CinemaStateName;
    if (state.state != CinemaStateName::playing && state.state != CinemaStateName::paused &&
        state.state != CinemaStateName::playlist_waiting)
        return false;
    const auto playlist = state.playlist_id;
    if (target_type == db::schedule_target_type::video) return !playlist && video_of(state) == target_id;
    return playlist == target_id;
}

}  // namespace

// Shared with the writes queued on the workers, which may outlive a stop: the flag and the lock make
// a write that was queued before stop() a no-op after it. The writes keep their order in a queue of
// their own that one drain at a time empties, rather than on a strand: a strand's state belongs to
// the pool's services, and this writer may be released after the pool is gone.
struct ScheduledClassWatch::Writer : std::enable_shared_from_this<Writer> {
    std::shared_ptr<db::Engine> engine;
    std::optional<boost::asio::any_io_executor> workers;
    std::mutex lock;
    bool enabled = false;
    /// Set by a stop that found marks being written, until they are removed.
    bool marks_to_clear = false;
    std::mutex queue_lock;
    std::deque<std::function<void(db::Session&)>> queue;
    bool draining = false;

    void run(const std::function<void(db::Session&)>& work) {
        const std::lock_guard guard(lock);
        if (!enabled) return;
        try {
            db::Session session(engine);
            work(session);
        } catch (const std::exception& e) {
            log()->error("Suivi du cours programmé en cours : écriture impossible ({})", e.what());
        }
    }

    void enqueue(std::function<void(db::Session&)> work) {
        {
            const std::lock_guard guard(queue_lock);
            queue.push_back(std::move(work));
            if (draining) return;
            draining = true;
        }
        boost::asio::post(*workers, [self = shared_from_this()] { self->drain(); });
    }

    void drain() {
        for (;;) {
            std::function<void(db::Session&)> work;
            {
                const std::lock_guard guard(queue_lock);
                if (queue.empty()) {
                    draining = false;
                    return;
                }
                work = std::move(queue.front());
                queue.pop_front();
            }
            run(work);
        }
    }
};

ScheduledClassWatch::ScheduledClassWatch(ScheduledClassWatchOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : std::make_shared<scheduler::SystemClock>()),
      writer_(std::make_shared<Writer>()) {
    writer_->engine = options_.engine;
    if (options_.workers) writer_->workers = options_.workers;
}

void ScheduledClassWatch::start() {
    const std::lock_guard guard(writer_->lock);
    writer_->enabled = true;
}

void ScheduledClassWatch::stop_following() {
    watched_.clear();
    const std::lock_guard guard(writer_->lock);
    if (!writer_->enabled) return;
    writer_->enabled = false;
    writer_->marks_to_clear = true;
}

void ScheduledClassWatch::clear_marks() {
    const std::lock_guard guard(writer_->lock);
    if (!std::exchange(writer_->marks_to_clear, false)) return;
    // Here and now, on the stop path: a mark left behind would be offered at the next start as if
    // the service had died under the class.
    try {
        db::Session session(writer_->engine);
        clear_scheduled_classes(session);
    } catch (const std::exception& e) {
        log()->error("Arrêt : marque du cours programmé non effacée ({})", e.what());
    }
}

void ScheduledClassWatch::stop() {
    stop_following();
    clear_marks();
}

void ScheduledClassWatch::write(std::function<void(db::Session&)> work) {
    if (!writer_->workers) {
        writer_->run(work);
        return;
    }
    writer_->enqueue(std::move(work));
}

void ScheduledClassWatch::launched(core::Channel channel, std::string_view target_type, std::int64_t target_id,
                                   const live::CinemaState& state) {
    if (!still_playing(std::string(target_type), target_id, state)) return;
    const auto video = video_of(state);
    const auto position = state.position_seconds;
    watched_[channel] = {std::string(target_type), target_id, video, position, std::chrono::steady_clock::now()};
    write([playing = ScheduledClass{.channel = std::string(core::channel_name(channel)),
                                    .target_type = std::string(target_type),
                                    .target_id = target_id,
                                    .video_id = video,
                                    .position_seconds = position,
                                    .launched_at = clock_->now()}](db::Session& session) {
        mark_scheduled_class(session, playing);
    });
}

void ScheduledClassWatch::observe(core::Channel channel, const live::CinemaState& state) {
    const auto it = watched_.find(channel);
    if (it == watched_.end()) return;
    const std::string name(core::channel_name(channel));
    auto& watched = it->second;
    if (!still_playing(watched.target_type, watched.target_id, state)) {
        watched_.erase(it);
        write([name](db::Session& session) { clear_scheduled_class(session, name); });
        return;
    }
    const auto video = video_of(state);
    const auto position = state.position_seconds;
    const auto now = std::chrono::steady_clock::now();
    const bool moved_on = video != watched.video_id;
    const bool due = now - watched.saved_at >= options_.position_period && std::abs(position - watched.saved_position) >= 0.5;
    if (!moved_on && !due) return;
    watched.video_id = video;
    watched.saved_position = position;
    watched.saved_at = now;
    write([name, video, position](db::Session& session) { update_scheduled_class(session, name, video, position); });
}

}  // namespace zorvel::scheduling
