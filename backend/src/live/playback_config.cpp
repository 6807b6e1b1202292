/*
 * Reads the live settings through their getters and falls back to fixed defaults.
 */
#include "live/playback_config.hpp"

namespace zorvel::live {

namespace {
// Calling an empty std::function throws, so the getter is tested first. The result is not cached:
// two calls may return different values when the setting changes in between.
int read_or(const std::function<int()>& getter, int fallback) { return getter ? getter() : fallback; }
}  // namespace

int read_volume_default(const PlaybackSettings& settings) { return read_or(settings.volume_default, 100); }

int read_wait_time_between_courses(const PlaybackSettings& settings) {
    return read_or(settings.wait_time_between_courses, 10);
}

int read_audio_chain_timer_seconds(const PlaybackSettings& settings) {
    return read_or(settings.audio_chain_timer_seconds, 20);
}

}  // namespace zorvel::live
