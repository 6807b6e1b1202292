#pragma once
//! PlaybackManager: the authoritative playback state of one cinema channel, announced after every change.

#include "core/playback/channel.hpp"
#include "core/playback/countdown.hpp"
#include "core/playback/position_ticker.hpp"
#include "live/playback_config.hpp"
#include "live/playback_entries.hpp"
#include "live/playback_json.hpp"
#include "live/playback_state.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::live {

/// Sends one message to every connected client; it never fails its caller.
using Broadcast = std::function<void(const nlohmann::ordered_json&)>;

/// Hears each change of a channel's state, for the service's own followers of the screens.
using StateListener = std::function<void(core::Channel channel, const CinemaState& state)>;

/// Chaining settings a coach-mode launch may carry; absent members leave the channel's settings as they are.
struct ChainOptions {
    std::optional<AudioChainMode> mode;
    std::optional<double> timer_seconds;
};

/// The state of one cinema channel: a class video, a playlist with waiting periods between its videos, a
/// background, or an audio course in coach mode. The manager plays nothing: the channel's kiosk page plays
/// the media and reports back, and every change is broadcast whole so that all pages show the same thing.
///
/// Lives on the event loop: every operation, timer and read happens on the loop's thread, so nothing is
/// locked. Other threads obtain a snapshot() by posting to the loop. An operation that does not apply in
/// the current state changes and broadcasts nothing.
class PlaybackManager {
public:
    PlaybackManager(core::Channel channel, boost::asio::any_io_executor executor, Broadcast broadcast,
                    PlaybackSettings settings = {}, PlaybackTiming timing = {});
    PlaybackManager(const PlaybackManager&) = delete;
    PlaybackManager& operator=(const PlaybackManager&) = delete;

    core::Channel channel() const { return channel_; }
    /// What the channel shows now, for the callers on the loop.
    const CinemaState& state() const { return state_; }
    /// The state as the object that state messages carry in `data`.
    nlohmann::ordered_json snapshot() const { return to_json(state_); }
    /// Told on the loop of every change, right after its broadcast; one listener, replaced by the next.
    void on_change(StateListener listener) { listener_ = std::move(listener); }

    // Videos, playlists and backgrounds.
    void load(const VideoRecord& video, const ClientTs& client_ts = {}, bool play_intro = true);
    void load_playlist(std::int64_t playlist_id, const std::string& playlist_name,
                       const std::vector<VideoRecord>& playlist_items, const ClientTs& client_ts = {});
    void next_video(const ClientTs& client_ts = {});
    void previous_video(const ClientTs& client_ts = {});
    void skip_waiting(const ClientTs& client_ts = {});
    void video_ended(const ClientTs& client_ts = {});
    void play(const ClientTs& client_ts = {});
    void pause(const ClientTs& client_ts = {});
    void stop(const ClientTs& client_ts = {});
    void load_background(const BackgroundRecord& background, const ClientTs& client_ts = {});
    void seek(double position_seconds, const ClientTs& client_ts = {});
    void set_volume(double volume, const ClientTs& client_ts = {});
    void set_speed(double speed, const ClientTs& client_ts = {});
    /// The primary kiosk's position in the video; no broadcast.
    void report_position(double position_seconds);

    // Audio courses and audio playlists (coach mode).
    void load_audio_course(const AudioCourseRecord& course, const ChainOptions& chain = {},
                           const ClientTs& client_ts = {});
    void load_audio_playlist(std::int64_t playlist_id, const std::string& playlist_name,
                             const std::vector<AudioPlaylistTrackRecord>& tracks, const ChainOptions& chain = {},
                             const ClientTs& client_ts = {});
    void audio_next_track(const ClientTs& client_ts = {});
    void audio_previous_track(const ClientTs& client_ts = {});
    void audio_restart_track(const ClientTs& client_ts = {});
    void audio_jump_to_track(std::int64_t index, const ClientTs& client_ts = {});
    void audio_set_background(std::optional<std::int64_t> background_id, const std::optional<std::string>& title,
                              bool is_image, const ClientTs& client_ts = {});
    void audio_set_chain_mode(AudioChainMode mode, const ClientTs& client_ts = {});
    void audio_set_chain_timer(double seconds, const ClientTs& client_ts = {});
    void audio_track_ended(const ClientTs& client_ts = {});
    /// The primary kiosk's position in the current track; no broadcast.
    void audio_report_position(double position_seconds);

    // Periodic position broadcast, enabled between the service's start and stop sequences; it ticks only
    // while something sounds and the kiosk reports its position.
    void start_position_loop() { position_ticker_.enable(); }
    void stop_position_loop() { position_ticker_.disable(); }
    bool position_loop_running() const { return position_ticker_.enabled(); }
    /// True while position ticks are flowing (a timer is armed).
    bool position_ticking() const { return position_ticker_.armed(); }

private:
    void emit(std::string_view cause, const ClientTs& client_ts, std::optional<bool> play_intro = std::nullopt);

    // Video side.
    void load_entry(const VideoEntry& entry, const ClientTs& client_ts, bool keep_playlist, bool play_intro);
    void clear_playlist();
    bool playlist_active() const;
    bool video_loaded() const;
    bool in_state(CinemaStateName value) const { return state_.state == value; }
    void play_next_video(const ClientTs& client_ts);
    void cancel_waiting() { waiting_.cancel(); }
    void on_waiting_tick(double remaining);
    bool sounding() const;

    // Audio side.
    bool audio_loaded() const;
    void clear_audio_coach();
    void start_coach(AudioCourseEntry course, std::vector<AudioTrackEntry> tracks,
                     std::optional<BackgroundEntry> default_background, const ChainOptions& chain,
                     const ClientTs& client_ts);
    std::optional<BackgroundEntry> track_background(const AudioTrackEntry& track) const;
    bool goto_track(std::int64_t index);
    void advance_after_track(const ClientTs& client_ts);
    void cancel_chain_wait() { chain_wait_.cancel(); }
    void on_chain_wait_tick(double remaining);
    void on_chain_wait_end();

    core::Channel channel_;
    Broadcast broadcast_;
    StateListener listener_;
    PlaybackSettings settings_;
    PlaybackTiming timing_;
    CinemaState state_;
    std::optional<BackgroundEntry> default_background_;  // the audio launch's background
    core::Countdown waiting_;
    core::Countdown chain_wait_;
    core::PositionTicker position_ticker_;
};

}  // namespace zorvel::live
