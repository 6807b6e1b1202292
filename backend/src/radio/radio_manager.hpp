#pragma once
//! RadioPlaybackManager: the authoritative state of the radio channel, announced after every change.

#include "core/playback/state_message.hpp"
#include "core/playback/position_ticker.hpp"
#include "radio/radio_config.hpp"
#include "radio/radio_json.hpp"
#include "radio/radio_state.hpp"
#include "radio/random_source.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::radio {

/// Sends one message to every connected client; it never fails its caller.
using Broadcast = std::function<void(const nlohmann::ordered_json&)>;
using core::ClientTs;

/// The announcement an operation starts: what the player needs to find and show it.
struct AnnouncementRef {
    std::int64_t id = 0;
    std::string description;
};

/// The radio's play order with shuffle, repetition, queue and announcements. The manager plays nothing:
/// the radio player page plays the tracks, reports its position and says when a track or an
/// announcement has ended, and the manager decides what comes next. Track entries (see radio_tracks.hpp)
/// are built by the callers; the manager never reads the database.
///
/// Lives on the event loop: every operation and the position loop run on the loop's thread, so nothing is
/// locked; other threads obtain a snapshot() by posting to the loop. An operation that does not apply
/// changes and broadcasts nothing.
class RadioPlaybackManager {
public:
    /// An empty random source means one seeded from the system's entropy.
    RadioPlaybackManager(boost::asio::any_io_executor executor, Broadcast broadcast, RadioSettings settings = {},
                         RadioTiming timing = {}, RandomSource random = {});
    RadioPlaybackManager(const RadioPlaybackManager&) = delete;
    RadioPlaybackManager& operator=(const RadioPlaybackManager&) = delete;

    /// What the radio plays now, for the callers on the loop.
    const RadioState& state() const { return state_; }
    /// The state as the object that state messages carry in `data`.
    nlohmann::ordered_json snapshot() const { return to_json(state_); }

    /// Loads `tracks` as the new order, starting at its first entry. A non-null `shuffle` replaces the
    /// shuffle flag first and a non-null `repeat` the repeat mode (callers pass RepeatMode::playlist).
    void load_playlist(std::optional<std::int64_t> playlist_id, const std::string& name,
                       const std::vector<RadioTrackEntry>& tracks, std::optional<bool> shuffle,
                       const ClientTs& client_ts = {}, std::optional<RepeatMode> repeat = std::nullopt);
    void play(const ClientTs& client_ts = {});
    void pause(const ClientTs& client_ts = {});
    void stop(const ClientTs& client_ts = {});
    /// Manual skip: wraps to the first entry at the end even without repetition.
    void next_track(const ClientTs& client_ts = {});
    /// Restarts the current track when more than 3 seconds of it have played, else goes one entry back.
    void previous_track(const ClientTs& client_ts = {});
    void jump_to(std::int64_t index, const ClientTs& client_ts = {});
    /// The player finished the current track: restart, next entry or end, by the repeat mode.
    void track_ended(const ClientTs& client_ts = {});
    /// With `deferred_advance` the move to the next track waits for announcement_ended.
    void play_announcement(const AnnouncementRef& announcement, AnnouncementMode mode, const ClientTs& client_ts = {},
                           bool deferred_advance = false);
    void announcement_ended(const ClientTs& client_ts = {});
    void seek(double position_seconds, const ClientTs& client_ts = {});
    void set_volume(double volume, const ClientTs& client_ts = {});
    /// Switching on shuffles only the entries after the current one.
    void set_shuffle(bool on, const ClientTs& client_ts = {});
    void set_repeat(RepeatMode mode, const ClientTs& client_ts = {});
    /// Appends at the very end of the order. False, with nothing changed or sent, once MAX_QUEUED_TRACKS
    /// entries beyond the loaded ones are waiting.
    bool add_to_queue(const RadioTrackEntry& track, const ClientTs& client_ts = {});
    /// Inserts right after the current entry; bounded as add_to_queue.
    bool play_next(const RadioTrackEntry& track, const ClientTs& client_ts = {});
    /// Whether one more entry may be added to the order.
    bool queue_has_room() const;
    void remove_from_order(std::int64_t index, const ClientTs& client_ts = {});
    /// The player's position in the current track; never broadcast by itself.
    void report_position(double position_seconds);

    /// Counts one more finished track towards the every-N-tracks announcements and answers the new count.
    /// Not broadcast: the next state message carries it.
    std::int64_t count_ended_track();

    // Periodic position broadcast, enabled between the service's start and stop sequences; it ticks only
    // while the music plays and the player reports its position.
    void start_position_broadcast_loop() { position_ticker_.enable(); }
    void stop_position_broadcast_loop() { position_ticker_.disable(); }
    bool position_loop_running() const { return position_ticker_.enabled(); }
    /// True while position ticks are flowing (a timer is armed).
    bool position_ticking() const { return position_ticker_.armed(); }

private:
    void emit(std::string_view cause, const ClientTs& client_ts);
    std::vector<RadioTrackEntry>& order() { return state_.order; }
    std::size_t order_size() const { return state_.order.size(); }
    /// `index`, a null index counting as 0.
    std::int64_t index_or_zero() const;
    bool has_current_track() const { return state_.current_track.has_value(); }
    bool repeat_is(RepeatMode mode) const { return state_.repeat == mode; }
    bool shuffle_on() const { return state_.shuffle; }
    void sync_current_track();
    bool advance_index();
    void start_current(std::string_view cause, const ClientTs& client_ts);
    void automatic_advance(const ClientTs& client_ts);
    void append_as_queue(const RadioTrackEntry& track);

    Broadcast broadcast_;
    RadioTiming timing_;
    RandomSource random_;
    RadioState state_;
    bool deferred_advance_pending_ = false;
    /// Entries the last load brought: the order may hold MAX_QUEUED_TRACKS more.
    std::size_t loaded_count_ = 0;
    core::PositionTicker position_ticker_;
};

}  // namespace zorvel::radio
