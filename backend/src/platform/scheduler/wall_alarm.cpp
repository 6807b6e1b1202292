#include "platform/scheduler/wall_alarm.hpp"

#include "platform/logging/logging.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace zorvel::scheduler {

namespace {

auto log() { return logging::get("zorvel.scheduler"); }

int make_timer() {
    const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    return fd;
}

}  // namespace

WallAlarm::WallAlarm(boost::asio::any_io_executor executor, std::function<void()> on_ring)
    : descriptor_(executor, make_timer()), on_ring_(std::move(on_ring)), alive_(std::make_shared<bool>(true)) {}

WallAlarm::~WallAlarm() { alive_.reset(); }

bool WallAlarm::set(Instant at) {
    const auto micros = at.time_since_epoch().count();
    itimerspec alarm_time{};
    // A time at or before the epoch would read as "disarm": the earliest real time rings at once.
    alarm_time.it_value.tv_sec = micros > 0 ? static_cast<time_t>(micros / 1000000) : 0;
    alarm_time.it_value.tv_nsec = micros > 0 ? static_cast<long>(micros % 1000000) * 1000 : 1;
    if (::timerfd_settime(descriptor_.native_handle(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &alarm_time, nullptr) != 0) {
        log()->error("Réglage de l'alarme à {} s refusé : {}", static_cast<long long>(alarm_time.it_value.tv_sec),
                     std::strerror(errno));
        return false;
    }
    wait();
    return true;
}

void WallAlarm::clear() {
    const itimerspec off{};
    if (::timerfd_settime(descriptor_.native_handle(), 0, &off, nullptr) != 0)
        log()->error("Arrêt de l'alarme impossible : {}", std::strerror(errno));
}

void WallAlarm::wait() {
    if (waiting_) return;  // the wait in progress sees the new time
    waiting_ = true;
    descriptor_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           [this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& ec) {
                               if (ec || alive.expired()) return;
                               waiting_ = false;
                               std::uint64_t expirations = 0;
                               const auto got = ::read(descriptor_.native_handle(), &expirations, sizeof expirations);
                               // ECANCELED: the clock was set, the time must be worked out again.
                               if (got == sizeof expirations || (got < 0 && errno == ECANCELED)) {
                                   on_ring_();
                               } else {
                                   wait();  // set again or cleared before the read: nothing rang
                               }
                           });
}

}  // namespace zorvel::scheduler
