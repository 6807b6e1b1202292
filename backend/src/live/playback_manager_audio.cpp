// The coach-mode half of PlaybackManager: audio courses and audio playlists, track navigation, the
// background of each track and the three ways of chaining one track to the next.
#include "core/playback/number_input.hpp"
#include "live/playback_manager.hpp"

#include <limits>

namespace zorvel::live {

namespace {

// "No background" is an empty id or 0.
std::optional<BackgroundEntry> background_or_none(const std::optional<std::int64_t>& id,
                                                  const std::optional<std::string>& title, bool is_image) {
    // The id is tested before it is dereferenced. Id 0 gives no background even if a title came
    // with it.
    if (!id || *id == 0) return std::nullopt;
    return background_entry({.id = *id, .title = title.value_or(""), .is_image = is_image});
}

// The floor of 1 keeps a chain wait from being zero or negative: 0 and -5 both become 1. The
// ceiling is the largest int.
std::int64_t chain_timer_value(double seconds) {
    return core::truncate_clamped(seconds, 1, std::numeric_limits<int>::max());
}

}  // namespace

// A loaded course is what marks the coach as active, even when it has no tracks; play and pause
// use this to choose between audio and video.
bool PlaybackManager::audio_loaded() const { return state_.current_audio_course.has_value(); }

// Cancels the chain wait before wiping the fields, so that no pending tick or advance touches the
// cleared coach. The chain mode and timer survive as channel settings, and current_background is
// left to the caller.
void PlaybackManager::clear_audio_coach() {
    cancel_chain_wait();
    state_.current_audio_course.reset();
    state_.audio_tracks.reset();
    state_.audio_track_index.reset();
    state_.audio_playing = false;
    state_.audio_position_seconds = 0.0;
    state_.audio_chain_wait_remaining.reset();
    default_background_.reset();
}

void PlaybackManager::load_audio_course(const AudioCourseRecord& course, const ChainOptions& chain,
                                        const ClientTs& client_ts) {
    start_coach(audio_course_entry(course), audio_track_entries(course.tracks),
                background_or_none(course.background_id, course.background_title, course.background_is_image), chain,
                client_ts);
}

void PlaybackManager::load_audio_playlist(std::int64_t playlist_id, const std::string& playlist_name,
                                          const std::vector<AudioPlaylistTrackRecord>& tracks,
                                          const ChainOptions& chain, const ClientTs& client_ts) {
    // An empty playlist stops the channel, whereas an empty course still enters coach mode with no
    // current track.
    if (tracks.empty()) {
        stop(client_ts);
        return;
    }
    // A playlist runs exactly like a course whose tracks were picked one by one, with no course background.
    start_coach({.id = playlist_id, .title = playlist_name, .program = std::nullopt, .background_id = std::nullopt},
                audio_track_entries(tracks), std::nullopt, chain, client_ts);
}

// Common launch for courses and playlists. It replaces whatever the channel was showing, selects
// the first track if there is one, and announces the result once at the end.
void PlaybackManager::start_coach(AudioCourseEntry course, std::vector<AudioTrackEntry> tracks,
                                  std::optional<BackgroundEntry> default_background, const ChainOptions& chain,
                                  const ClientTs& client_ts) {
    // Both countdowns must end before the state is rewritten; otherwise a playlist's wait could
    // later load a video over the course, or an old chain wait could skip a track of the new one.
    cancel_waiting();
    cancel_chain_wait();
    state_.current_video.reset();
    state_.position_seconds = 0.0;
    clear_playlist();
    // Set before the first track's background is chosen below, because track_background falls back
    // to this member.
    default_background_ = std::move(default_background);
    state_.state = CinemaStateName::coach_mode;
    state_.current_audio_course = std::move(course);
    // Taken before the list is moved into the state, after which tracks can no longer be relied on
    // to tell.
    const bool has_tracks = !tracks.empty();
    state_.audio_tracks = std::move(tracks);
    state_.audio_track_index = has_tracks ? std::optional<std::int64_t>(0) : std::nullopt;
    state_.audio_playing = has_tracks;
    state_.audio_position_seconds = 0.0;
    state_.current_background = has_tracks ? track_background(state_.audio_tracks->front()) : std::nullopt;
    if (chain.mode) state_.audio_chain_mode = *chain.mode;
    // A refused timer value does not prevent the launch; the channel keeps its previous timer.
    if (chain.timer_seconds &&
        core::accept_number(*chain.timer_seconds, "load_audio_course", core::channel_name(channel_))) {
        state_.audio_chain_timer_seconds = chain_timer_value(*chain.timer_seconds);
    }
    // audio_chain_wait_remaining stays: a pause that was running keeps showing the seconds it had left.
    emit("load_audio_course", client_ts);
}

std::optional<BackgroundEntry> PlaybackManager::track_background(const AudioTrackEntry& track) const {
    // A track's own background wins over the launch's; a playlist's track that chose none shows the launch's.
    const auto& chosen = track.playlist_background;
    // Requires a playlist choice with a non-zero id. Course tracks have no such choice and go
    // straight to the launch's default, which may itself be empty.
    if (chosen && chosen->id && *chosen->id != 0) {
        return BackgroundEntry{.id = *chosen->id, .title = chosen->title.value_or(""), .is_image = chosen->is_image};
    }
    return default_background_;
}

// Moves to a track and starts it, without announcing it: the caller emits under its own cause when
// this returns true. The index is checked before anything changes, so a refused move leaves the
// track and a running chain wait untouched. With four tracks, 0 to 3 are accepted while -1 and 4
// are refused.
bool PlaybackManager::goto_track(std::int64_t index) {
    const auto& tracks = state_.audio_tracks;
    if (!tracks || index < 0 || index >= static_cast<std::int64_t>(tracks->size())) return false;
    cancel_chain_wait();
    state_.audio_track_index = index;
    state_.audio_position_seconds = 0.0;
    state_.audio_playing = true;
    state_.current_background = track_background((*tracks)[static_cast<std::size_t>(index)]);
    return true;
}

// Lets goto_track decide whether a next track exists. On the last of four tracks, index 3 asks for
// 4 and is refused, so the course ends: playback is marked off, while the course stays loaded and
// the index remains 3.
void PlaybackManager::advance_after_track(const ClientTs& client_ts) {
    const auto index = state_.audio_track_index;
    if (index && goto_track(*index + 1)) {
        emit("audio_next_track", client_ts);
        return;
    }
    cancel_chain_wait();
    state_.audio_playing = false;
    emit("audio_course_ended", client_ts);
}

// Works like a track ending in automatic mode, so asking for the next track on the last one ends
// the course. An empty course has no index and ignores the command.
void PlaybackManager::audio_next_track(const ClientTs& client_ts) {
    if (!state_.audio_track_index) return;
    advance_after_track(client_ts);
}

void PlaybackManager::audio_previous_track(const ClientTs& client_ts) {
    const auto index = state_.audio_track_index;
    // The first track has nothing before it, so the command leaves it playing from where it is;
    // audio_restart_track is the one that rewinds.
    if (!index || *index == 0) return;
    if (goto_track(*index - 1)) emit("audio_previous_track", client_ts);
}

// Replays the current track and cancels a pending chain wait, which would otherwise move on in the
// middle of the replay. A background picked by hand stays, unlike with a jump to the same index,
// which recomputes it.
void PlaybackManager::audio_restart_track(const ClientTs& client_ts) {
    if (!state_.audio_track_index) return;
    cancel_chain_wait();
    state_.audio_position_seconds = 0.0;
    state_.audio_playing = true;
    emit("audio_restart_track", client_ts);
}

void PlaybackManager::audio_jump_to_track(std::int64_t index, const ClientTs& client_ts) {
    if (goto_track(index)) emit("audio_jump_to_track", client_ts);
}

void PlaybackManager::audio_set_background(std::optional<std::int64_t> background_id,
                                           const std::optional<std::string>& title, bool is_image,
                                           const ClientTs& client_ts) {
    if (!audio_loaded()) return;
    // The course entry is updated along with the displayed background so that clients read the
    // same choice in both. An empty id or 0 removes the background from the screen.
    state_.current_audio_course->background_id = background_id;
    // The launch's default background stays: the next track change shows that track's own background again.
    state_.current_background = background_or_none(background_id, title, is_image);
    emit("audio_set_background", client_ts);
}

// Changing the mode during a chain wait drops the pending advance, even if the new mode is
// automatic. The coach then stays silent on the finished track until another command moves it.
void PlaybackManager::audio_set_chain_mode(AudioChainMode mode, const ClientTs& client_ts) {
    cancel_chain_wait();
    state_.audio_chain_mode = mode;
    state_.audio_chain_wait_remaining.reset();
    emit("audio_chain_mode", client_ts);
}

void PlaybackManager::audio_set_chain_timer(double seconds, const ClientTs& client_ts) {
    if (!core::accept_number(seconds, "audio_set_chain_timer", core::channel_name(channel_))) return;
    // A pause already running keeps its own count.
    state_.audio_chain_timer_seconds = chain_timer_value(seconds);
    emit("audio_chain_timer", client_ts);
}

// Saves the position without broadcasting; the ticker sends it with its next tick while the coach
// is playing.
void PlaybackManager::audio_report_position(double position_seconds) {
    if (!audio_loaded()) return;
    if (!core::accept_number(position_seconds, "audio_report_position", core::channel_name(channel_))) return;
    state_.audio_position_seconds = position_seconds;
    position_ticker_.note_report();
}

// Decides what follows a finished track. Manual mode stops and waits for a command, timer mode
// counts down before advancing, and the remaining mode advances at once.
void PlaybackManager::audio_track_ended(const ClientTs& client_ts) {
    if (!audio_loaded()) return;
    const auto mode = state_.audio_chain_mode;
    if (mode == AudioChainMode::manual) {
        state_.audio_playing = false;
        emit("audio_track_ended_manual", client_ts);
    } else if (mode == AudioChainMode::timer) {
        // A repeated end report during the wait restarts the full count instead of running two
        // countdowns.
        cancel_chain_wait();
        state_.audio_playing = false;
        // Copied when the wait starts: with a timer of 20, it counts from 20 even if the setting
        // becomes 5 meanwhile.
        const auto wait = static_cast<double>(state_.audio_chain_timer_seconds);
        state_.audio_chain_wait_remaining = wait;
        chain_wait_.start(
            wait, [this](double remaining) { on_chain_wait_tick(remaining); }, [this] { on_chain_wait_end(); });
        emit("audio_chain_wait_start", client_ts);
    } else {
        advance_after_track(client_ts);
    }
}

// Each tick is broadcast with the whole state and carries no client timestamp, since no client
// command caused it.
void PlaybackManager::on_chain_wait_tick(double remaining) {
    state_.audio_chain_wait_remaining = remaining;
    emit("audio_chain_wait_tick", std::nullopt);
}

void PlaybackManager::on_chain_wait_end() {
    // Cleared before advancing so that the announcement of the next track, or of the course's end,
    // no longer shows a remaining wait.
    state_.audio_chain_wait_remaining.reset();
    advance_after_track(std::nullopt);
}

}  // namespace zorvel::live
