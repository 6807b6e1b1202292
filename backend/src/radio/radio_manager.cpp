/*
 * Keeps the radio's play state and broadcasts the whole of it when an operation changes it. An
 * operation edits state_, calls sync_current_track if the order or the index moved, and ends with
 * emit, which sends the message and pokes the position ticker. Track ends lead to
 * automatic_advance, at once from track_ended or later from announcement_ended when
 * deferred_advance_pending_ is set. Position reports and the count of ended tracks change the
 * state without a message of their own.
 */
#include "radio/radio_manager.hpp"

#include "core/playback/number_input.hpp"
#include "platform/logging/logging.hpp"

#include <algorithm>
#include <exception>

namespace zorvel::radio {

// The ticker takes its periods from timing_ and its callbacks read state_ through `this`, so
// position_ticker_ must stay declared after both: members are built in declaration order and
// destroyed in reverse.
RadioPlaybackManager::RadioPlaybackManager(boost::asio::any_io_executor executor, Broadcast broadcast,
                                           RadioSettings settings, RadioTiming timing, RandomSource random)
    : broadcast_(std::move(broadcast)),
      timing_(timing),
      random_(random ? std::move(random) : entropy_random_source()),
      state_(initial_radio_state(read_radio_volume_default(settings), read_radio_crossfade_seconds(settings))),
      position_ticker_(std::move(executor), {timing_.position_period, timing_.position_freshness},
                       [this] { return state_.playing; },
                       [this] { emit("radio_position_tick", std::nullopt); }, timing_.position_clock) {}

void RadioPlaybackManager::emit(std::string_view cause, const ClientTs& client_ts) {
    const auto message = core::state_message(cause, RADIO_CHANNEL, to_json(state_), client_ts);
    try {
        // Calling an empty std::function throws std::bad_function_call, hence the test.
        if (broadcast_) broadcast_(message);
    } catch (const std::exception& e) {
        // The change is made whatever happens to its announcement; the next message carries it anyway.
        logging::get("zorvel.radio")->error("Diffusion de l'état de la radio échouée ({}) : {}", cause, e.what());
    }
    // Reached after a failed broadcast too, so the ticker hears of a change of `playing` either
    // way.
    position_ticker_.poke();
}

std::int64_t RadioPlaybackManager::index_or_zero() const {
    return state_.index.value_or(0);
}

// Derives current_track and duration_seconds from the index. Both are copies, so they go stale
// unless this runs after a change of order or index and before emit.
void RadioPlaybackManager::sync_current_track() {
    const auto index = state_.index;
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < order_size()) {
        const auto& entry = state_.order[static_cast<std::size_t>(*index)];
        state_.current_track = entry;
        state_.duration_seconds = entry.duration_seconds;
    } else {
        state_.current_track.reset();
        state_.duration_seconds.reset();
    }
}

// Moves the index only; the caller syncs and broadcasts. With 3 entries and index 2, next is 3:
// repeat "playlist" wraps to 0, the other modes answer false and leave the index at 2.
bool RadioPlaybackManager::advance_index() {
    if (order_size() == 0) return false;
    auto next = static_cast<std::size_t>(index_or_zero()) + 1;
    if (next >= order_size()) {
        // "track" repeats a track only when it ends by itself; past the end it behaves like "off".
        if (!repeat_is(RepeatMode::playlist)) return false;
        // A new pass gets a new mix of the whole order, entries added by clients included.
        if (shuffle_on()) shuffle_from(order(), 0, random_);
        next = 0;
    }
    state_.index = static_cast<std::int64_t>(next);
    return true;
}

// Expects the index to be set already. It also sets `playing`, so skipping or jumping on a paused
// radio starts the music.
void RadioPlaybackManager::start_current(std::string_view cause, const ClientTs& client_ts) {
    state_.position_seconds = 0.0;
    state_.playing = true;
    state_.state = RadioStateName::playing;
    sync_current_track();
    emit(cause, client_ts);
}

void RadioPlaybackManager::automatic_advance(const ClientTs& client_ts) {
    if (advance_index()) {
        start_current("radio_next_track", client_ts);
        return;
    }
    // The last track stays current, so that a later play starts it again from its beginning.
    state_.playing = false;
    // Paused rather than idle: the order and the current track are still there, and play() needs a
    // current track.
    state_.state = RadioStateName::paused;
    state_.position_seconds = 0.0;
    emit("radio_ended", client_ts);
}

void RadioPlaybackManager::load_playlist(std::optional<std::int64_t> playlist_id, const std::string& name,
                                         const std::vector<RadioTrackEntry>& tracks, std::optional<bool> shuffle,
                                         const ClientTs& client_ts, std::optional<RepeatMode> repeat) {
    if (shuffle) state_.shuffle = *shuffle;
    if (repeat) state_.repeat = *repeat;
    // Works on a copy, so shuffling leaves the caller's list as it was.
    std::vector<RadioTrackEntry> list = tracks;
    if (shuffle_on()) shuffle_from(list, 0, random_);
    const bool has_tracks = !list.empty();
    state_.playlist_id = playlist_id;
    state_.playlist_name = name;
    state_.order = std::move(list);
    loaded_count_ = state_.order.size();
    state_.index = has_tracks ? std::optional<std::int64_t>(0) : std::nullopt;
    state_.position_seconds = 0.0;
    state_.playing = has_tracks;
    state_.state = has_tracks ? RadioStateName::playing : RadioStateName::idle;
    state_.current_announcement.reset();
    // An advance left over from the previous order would otherwise skip the first new track when
    // its announcement ends.
    deferred_advance_pending_ = false;
    sync_current_track();
    emit("radio_load_playlist", client_ts);
}

void RadioPlaybackManager::play(const ClientTs& client_ts) {
    if (!has_current_track()) return;
    state_.playing = true;
    state_.state = RadioStateName::playing;
    emit("radio_play", client_ts);
}

void RadioPlaybackManager::pause(const ClientTs& client_ts) {
    if (!has_current_track()) return;
    state_.playing = false;
    state_.state = RadioStateName::paused;
    emit("radio_pause", client_ts);
}

// Empties the order and what depends on it. Volume, shuffle, repeat, crossfade and the count
// towards the next announcement survive.
void RadioPlaybackManager::stop(const ClientTs& client_ts) {
    state_.state = RadioStateName::idle;
    state_.playlist_id.reset();
    state_.playlist_name.reset();
    state_.order.clear();
    loaded_count_ = 0;
    state_.index.reset();
    state_.position_seconds = 0.0;
    state_.playing = false;
    state_.current_announcement.reset();
    deferred_advance_pending_ = false;
    sync_current_track();
    emit("radio_stop", client_ts);
}

void RadioPlaybackManager::next_track(const ClientTs& client_ts) {
    if (order_size() == 0) return;
    // advance_index answers false here only at the end without repeat "playlist". It has then
    // shuffled nothing, so the shuffle below never mixes the order twice.
    if (!advance_index()) {
        state_.index = 0;
        if (shuffle_on()) shuffle_from(order(), 0, random_);
    }
    start_current("radio_next_track", client_ts);
}

void RadioPlaybackManager::previous_track(const ClientTs& client_ts) {
    if (order_size() == 0) return;
    // Strictly more than 3 seconds: at exactly 3.0 it goes back an entry. The restart leaves
    // `playing` alone, so a paused track stays paused at its beginning.
    if (state_.position_seconds > 3.0) {
        state_.position_seconds = 0.0;
        emit("radio_restart_track", client_ts);
        return;
    }
    // From index 0 of 5 entries this gives -1, which becomes 4 with repeat "playlist" and
    // otherwise 0, starting the first track again.
    auto previous = index_or_zero() - 1;
    if (previous < 0) {
        previous = repeat_is(RepeatMode::playlist) ? static_cast<std::int64_t>(order_size()) - 1 : 0;
    }
    state_.index = previous;
    start_current("radio_previous_track", client_ts);
}

void RadioPlaybackManager::jump_to(std::int64_t index, const ClientTs& client_ts) {
    if (index < 0 || static_cast<std::size_t>(index) >= order_size()) return;
    state_.index = index;
    start_current("radio_jump_to_track", client_ts);
}

void RadioPlaybackManager::track_ended(const ClientTs& client_ts) {
    if (order_size() == 0) return;
    // Repeating a track rewinds it without touching the index, and `playing` keeps its value.
    if (repeat_is(RepeatMode::track)) {
        state_.position_seconds = 0.0;
        emit("radio_restart_track", client_ts);
        return;
    }
    automatic_advance(client_ts);
}

// Leaves `playing` as it is, because announcement_ended reads it to choose the state to return to.
void RadioPlaybackManager::play_announcement(const AnnouncementRef& announcement, AnnouncementMode mode,
                                             const ClientTs& client_ts, bool deferred_advance) {
    state_.current_announcement =
        AnnouncementEntry{.id = announcement.id, .description = announcement.description, .mode = mode};
    state_.tracks_since_announcement = 0;
    deferred_advance_pending_ = deferred_advance;
    state_.state = RadioStateName::announcing;
    emit("radio_play_announcement", client_ts);
}

void RadioPlaybackManager::announcement_ended(const ClientTs& client_ts) {
    // Cleared before a deferred advance, so the single message sent by automatic_advance shows
    // both the end of the announcement and the next track.
    state_.current_announcement.reset();
    if (deferred_advance_pending_) {
        deferred_advance_pending_ = false;
        automatic_advance(client_ts);
        return;
    }
    state_.state = state_.playing ? RadioStateName::playing : RadioStateName::paused;
    emit("radio_announcement_ended", client_ts);
}

void RadioPlaybackManager::seek(double position_seconds, const ClientTs& client_ts) {
    if (!core::accept_number(position_seconds, "radio_seek", RADIO_CHANNEL)) return;
    // Bounded below only: -5 becomes 0, while a position past the track's duration is kept.
    state_.position_seconds = std::max(0.0, position_seconds);
    emit("radio_seek", client_ts);
}

void RadioPlaybackManager::set_volume(double volume, const ClientTs& client_ts) {
    if (!core::accept_number(volume, "volume", RADIO_CHANNEL)) return;
    state_.volume = core::truncate_clamped(volume, 0, 100);
    emit("radio_volume", client_ts);
}

void RadioPlaybackManager::set_shuffle(bool on, const ClientTs& client_ts) {
    state_.shuffle = on;
    // Only what is still to come is mixed: the tracks already heard and the current one keep their places.
    if (on && has_current_track()) {
        // With index 2 of 6 entries, mixing starts at position 3. The current entry does not move,
        // so no sync is needed. Switching shuffle off restores no earlier order, as none is kept.
        shuffle_from(order(), static_cast<std::size_t>(index_or_zero()) + 1, random_);
    }
    emit("radio_set_shuffle", client_ts);
}

void RadioPlaybackManager::set_repeat(RepeatMode mode, const ClientTs& client_ts) {
    state_.repeat = mode;
    emit("radio_set_repeat", client_ts);
}

// Neither checks for room nor broadcasts; add_to_queue and play_next do both around it.
void RadioPlaybackManager::append_as_queue(const RadioTrackEntry& track) {
    order().push_back(track);
    // On a radio without a current entry the new one becomes current, but it waits for play.
    if (!state_.index) state_.index = static_cast<std::int64_t>(order_size()) - 1;
    sync_current_track();
}

bool RadioPlaybackManager::queue_has_room() const {
    // After loading 30 tracks, additions are refused once the order holds 230. Removing entries
    // does not lower loaded_count_, so each removal makes room for one more addition.
    return order_size() < loaded_count_ + MAX_QUEUED_TRACKS;
}

bool RadioPlaybackManager::add_to_queue(const RadioTrackEntry& track, const ClientTs& client_ts) {
    if (!queue_has_room()) return false;
    append_as_queue(track);
    emit("radio_queue_changed", client_ts);
    return true;
}

bool RadioPlaybackManager::play_next(const RadioTrackEntry& track, const ClientTs& client_ts) {
    if (!queue_has_room()) return false;
    if (!state_.index) {
        append_as_queue(track);
    } else {
        auto& list = order();
        // With index 2 the track lands at position 3. A second call lands there too, so the latest
        // request plays first. The minimum keeps the iterator within the list.
        const auto at = std::min(static_cast<std::size_t>(index_or_zero()) + 1, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), track);
        sync_current_track();
    }
    emit("radio_queue_changed", client_ts);
    return true;
}

void RadioPlaybackManager::remove_from_order(std::int64_t index, const ClientTs& client_ts) {
    if (index < 0 || static_cast<std::size_t>(index) >= order_size()) return;
    // Read before the erase, since the comparisons below need the position the current entry had
    // in the old order.
    const auto current = index_or_zero();
    auto& list = order();
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    const auto remaining = static_cast<std::int64_t>(list.size());
    if (index < current) {
        // Keeps the same track current: removing entry 1 while 3 is current shifts that track to
        // 2.
        state_.index = current - 1;
    } else if (index == current) {
        // The following entry takes the removed one's place; at the end, the one before it does.
        if (remaining == 0) {
            state_.index.reset();
        } else {
            // Removing current entry 4 of 5 leaves 4 entries, and min(4, 3) gives 3; removing
            // current entry 1 keeps index 1, now the following track.
            state_.index = std::min(current, remaining - 1);
        }
    }
    if (remaining == 0) {
        state_.playing = false;
        state_.state = RadioStateName::idle;
    }
    sync_current_track();
    emit("radio_queue_changed", client_ts);
}

void RadioPlaybackManager::report_position(double position_seconds) {
    if (!core::accept_number(position_seconds, "report_position", RADIO_CHANNEL)) return;
    // Stored before the report is noted, so a tick that follows carries this position.
    state_.position_seconds = std::max(0.0, position_seconds);
    position_ticker_.note_report();
}

std::int64_t RadioPlaybackManager::count_ended_track() {
    // Grows until play_announcement sets it back to 0; the caller compares the answer with its own
    // interval.
    return ++state_.tracks_since_announcement;
}

}  // namespace zorvel::radio
