/*
 * Holds the video, playlist and background operations of a cinema channel, along with the
 * announcement that the audio half shares. An operation first checks that it applies, cancels a
 * countdown that could act on the old state, updates state_ and finally calls emit, which sends
 * the whole state. Position reports are the exception: they update state_ silently and leave the
 * sending to the position ticker. Videos reach the screen through load_entry, whether launched
 * alone or from a playlist. Between two playlist videos a countdown runs, and its end leads back
 * into load_entry through play_next_video.
 */
#include "live/playback_manager.hpp"

#include "core/playback/number_input.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>
#include <exception>

namespace zorvel::live {

// The state is built from settings_ and not from the parameter, which has already been moved from;
// this relies on settings_ being declared before state_. The ticker's callbacks capture this, one
// reason why the manager cannot be copied.
PlaybackManager::PlaybackManager(core::Channel channel, boost::asio::any_io_executor executor, Broadcast broadcast,
                                 PlaybackSettings settings, PlaybackTiming timing)
    : channel_(channel),
      broadcast_(std::move(broadcast)),
      settings_(std::move(settings)),
      timing_(timing),
      state_(initial_playback_state(read_volume_default(settings_), read_audio_chain_timer_seconds(settings_))),
      waiting_(executor, timing_.countdown_step),
      chain_wait_(executor, timing_.countdown_step),
      position_ticker_(executor, {timing_.position_period, timing_.position_freshness}, [this] { return sounding(); },
                       [this] { emit("position_tick", std::nullopt); }, timing_.position_clock) {}

// Serialises state_ as it stands at the call, so callers must finish their changes first. The
// listener is called outside the try block and hears the change even when the broadcast threw. The
// ticker is poked last, once the new state is in place.
void PlaybackManager::emit(std::string_view cause, const ClientTs& client_ts, std::optional<bool> play_intro) {
    const auto message = state_message(cause, core::channel_name(channel_), to_json(state_), client_ts, play_intro);
    try {
        if (broadcast_) broadcast_(message);
    } catch (const std::exception& e) {
        // The change is made whatever happens to its announcement; the next message carries it anyway.
        logging::get("zorvel.playback")
            ->error("Diffusion de l'état du canal '{}' échouée ({}) : {}", core::channel_name(channel_), cause,
                    e.what());
    }
    if (listener_) listener_(channel_, state_);
    position_ticker_.poke();
}

bool PlaybackManager::video_loaded() const { return state_.current_video.has_value(); }

// Needs both the index and the items, so callers may dereference the two once this returns true.
bool PlaybackManager::playlist_active() const {
    return state_.playlist_index && state_.playlist_items;
}

// Clears the playlist's fields only. The countdown between videos is separate, and callers cancel
// it themselves so that no later tick writes into a cleared playlist.
void PlaybackManager::clear_playlist() {
    state_.playlist_id.reset();
    state_.playlist_name.reset();
    state_.playlist_items.reset();
    state_.playlist_index.reset();
    state_.playlist_waiting_remaining.reset();
}

void PlaybackManager::load(const VideoRecord& video, const ClientTs& client_ts, bool play_intro) {
    load_entry(video_entry(video), client_ts, false, play_intro);
}

// With keep_playlist the caller has already set the index and cancelled the waiting period;
// without it, the old playlist and its countdown are dropped here. Audio and background are
// removed in both cases, since a video replaces them.
void PlaybackManager::load_entry(const VideoEntry& entry, const ClientTs& client_ts, bool keep_playlist,
                                 bool play_intro) {
    state_.current_background.reset();
    clear_audio_coach();
    if (!keep_playlist) {
        cancel_waiting();
        clear_playlist();
    }
    state_.current_video = entry;
    state_.position_seconds = 0.0;
    state_.state = CinemaStateName::playing;
    emit("load", client_ts, play_intro);
}

void PlaybackManager::load_playlist(std::int64_t playlist_id, const std::string& playlist_name,
                                    const std::vector<VideoRecord>& playlist_items, const ClientTs& client_ts) {
    cancel_waiting();
    state_.playlist_id = playlist_id;
    state_.playlist_name = playlist_name;
    state_.playlist_items = video_entries(playlist_items);
    state_.playlist_index = 0;
    state_.playlist_waiting_remaining.reset();
    // Index 0 would point at nothing in an empty list. Stopping also clears the id and name set
    // just above, and clients receive a "stop".
    if (playlist_items.empty()) {
        stop(client_ts);
        return;
    }
    // A copy: loading it keeps the playlist, which holds the original.
    load_entry(VideoEntry(state_.playlist_items->front()), client_ts, true, true);
}

void PlaybackManager::video_ended(const ClientTs& client_ts) {
    cancel_waiting();
    // With three items, index 0 gives 1 < 3 and a wait begins, while index 2 gives 3 >= 3 and
    // playback stops. A video launched without a playlist also stops here.
    if (!playlist_active() || static_cast<std::size_t>(*state_.playlist_index) + 1 >= state_.playlist_items->size()) {
        stop(client_ts);
        return;
    }
    // Read now, so that a setting changed meanwhile applies to this waiting period and not to a running one.
    const double wait = read_wait_time_between_courses(settings_);
    // The index and the current video stay on the item that just ended throughout the wait;
    // play_next_video moves them on. That is why play, pause and seek test for this state as well
    // as for a loaded video.
    state_.state = CinemaStateName::playlist_waiting;
    state_.playlist_waiting_remaining = wait;
    waiting_.start(
        wait, [this](double remaining) { on_waiting_tick(remaining); }, [this] { play_next_video(std::nullopt); });
    emit("video_ended", client_ts);
}

void PlaybackManager::on_waiting_tick(double remaining) {
    state_.playlist_waiting_remaining = remaining;
    emit("playlist_waiting_tick", std::nullopt);
}

// Shared by the end of the countdown, skip_waiting and next_video. The countdown is cancelled
// first so that a manual skip cannot be followed by a second advance. Moving past the last item
// stops the channel.
void PlaybackManager::play_next_video(const ClientTs& client_ts) {
    cancel_waiting();
    if (!playlist_active()) {
        stop(client_ts);
        return;
    }
    const auto next = static_cast<std::size_t>(*state_.playlist_index) + 1;
    if (next >= state_.playlist_items->size()) {
        stop(client_ts);
        return;
    }
    state_.playlist_index = static_cast<std::int64_t>(next);
    // The intro is not requested here; within a playlist, only its first video asks for it.
    load_entry(VideoEntry((*state_.playlist_items)[next]), client_ts, true, false);
}

void PlaybackManager::next_video(const ClientTs& client_ts) {
    if (!playlist_active()) return;
    play_next_video(client_ts);
}

void PlaybackManager::previous_video(const ClientTs& client_ts) {
    if (!playlist_active()) return;
    const auto index = static_cast<std::size_t>(*state_.playlist_index);
    // At the first item nothing changes, and a running wait continues because it is cancelled only
    // after this check. During the wait after item 2, the command goes to item 1 and does not
    // replay item 2.
    if (index == 0) return;
    state_.playlist_index = static_cast<std::int64_t>(index - 1);
    cancel_waiting();
    load_entry(VideoEntry((*state_.playlist_items)[index - 1]), client_ts, true, false);
}

void PlaybackManager::skip_waiting(const ClientTs& client_ts) {
    if (!in_state(CinemaStateName::playlist_waiting)) return;
    play_next_video(client_ts);
}

// A loaded audio course takes the command before any video does. For audio only audio_playing
// changes, and the state stays in coach mode; pause mirrors this.
void PlaybackManager::play(const ClientTs& client_ts) {
    if (audio_loaded()) {
        state_.audio_playing = true;
    } else {
        if (!video_loaded() || in_state(CinemaStateName::playlist_waiting)) return;
        state_.state = CinemaStateName::playing;
    }
    emit("play", client_ts);
}

void PlaybackManager::pause(const ClientTs& client_ts) {
    if (audio_loaded()) {
        state_.audio_playing = false;
    } else {
        if (!video_loaded() || in_state(CinemaStateName::playlist_waiting)) return;
        state_.state = CinemaStateName::paused;
    }
    emit("pause", client_ts);
}

// Common way back to the idle screen, also used when a playlist runs out or is empty. Volume,
// speed and the audio chaining settings are kept for the next launch. It announces "stop" even if
// nothing was loaded.
void PlaybackManager::stop(const ClientTs& client_ts) {
    cancel_waiting();
    clear_audio_coach();
    state_.state = CinemaStateName::waiting;
    state_.current_video.reset();
    state_.position_seconds = 0.0;
    clear_playlist();
    state_.current_background.reset();
    emit("stop", client_ts);
}

void PlaybackManager::load_background(const BackgroundRecord& background, const ClientTs& client_ts) {
    cancel_waiting();
    clear_audio_coach();
    state_.state = CinemaStateName::background;
    state_.current_video.reset();
    state_.position_seconds = 0.0;
    clear_playlist();
    state_.current_background = background_entry(background);
    emit("load_background", client_ts);
}

void PlaybackManager::seek(double position_seconds, const ClientTs& client_ts) {
    if (!video_loaded() || in_state(CinemaStateName::playlist_waiting)) return;
    if (!core::accept_number(position_seconds, "seek", core::channel_name(channel_))) return;
    double position = std::max(0.0, position_seconds);
    const auto duration = state_.current_video->duration_seconds;
    // A missing or zero duration counts as unknown and sets no upper limit. For a 120 second
    // video, 130 becomes 120 and -5 becomes 0.
    if (duration && *duration != 0) position = std::min(position, *duration);
    state_.position_seconds = position;
    emit("seek", client_ts);
}

void PlaybackManager::set_volume(double volume, const ClientTs& client_ts) {
    if (!core::accept_number(volume, "volume", core::channel_name(channel_))) return;
    state_.volume = core::truncate_clamped(volume, 0, 100);
    emit("volume", client_ts);
}

void PlaybackManager::set_speed(double speed, const ClientTs& client_ts) {
    if (!core::accept_number(speed, "speed", core::channel_name(channel_))) return;
    // Keeps the speed between a quarter and double: 3.0 is stored as 2.0, and 0.1 as 0.25.
    state_.speed = std::clamp(speed, 0.25, 2.0);
    emit("speed", client_ts);
}

void PlaybackManager::report_position(double position_seconds) {
    if (!video_loaded() || in_state(CinemaStateName::playlist_waiting)) return;
    if (!core::accept_number(position_seconds, "report_position", core::channel_name(channel_))) return;
    state_.position_seconds = position_seconds;
    // Tells the ticker that the kiosk is still reporting; without fresh reports the position ticks
    // cease.
    position_ticker_.note_report();
}

// Condition given to the position ticker. A paused video, a playlist's wait, a still background
// and a paused coach all count as silent.
bool PlaybackManager::sounding() const {
    return in_state(CinemaStateName::playing) ||
           (in_state(CinemaStateName::coach_mode) && state_.audio_playing);
}

}  // namespace zorvel::live
