/*
 * Writes the cinema state and its entries as JSON objects for the clients. The ordered JSON type
 * keeps keys in insertion order, so the order of the assignments is the order on the wire and
 * moving a line changes the output. Optional members go through the or_null helpers and keep their
 * key when they hold no value. The writer for the whole state also serves the manager's broadcasts
 * and snapshots, which therefore have the same shape.
 */
#include "live/playback_json.hpp"

#include "core/playback/json_values.hpp"

namespace zorvel::live {

using core::entries_or_null;
using core::entry_or_null;
using core::or_null;
using nlohmann::ordered_json;

// Each writer inserts the members in the order the clients read them.

ordered_json to_json(const VideoEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["title"] = entry.title;
    out["duration_seconds"] = or_null(entry.duration_seconds);
    out["program"] = or_null(entry.program);
    out["thumbnail_url"] = or_null(entry.thumbnail_url);
    return out;
}

ordered_json to_json(const BackgroundEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["title"] = entry.title;
    out["is_image"] = entry.is_image;
    return out;
}

// The two kinds of track differ in their set of keys: a course's track ends after
// duration_seconds, a playlist's track has three more.
ordered_json to_json(const AudioTrackEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["number"] = or_null(entry.number);
    out["title"] = entry.title;
    out["duration_seconds"] = or_null(entry.duration_seconds);
    // Tests whether the playlist background object is present, not whether it names a background.
    // A playlist's track without a choice still gets the three background keys, with an empty id
    // written through or_null.
    if (const auto& background = entry.playlist_background) {
        out["background_id"] = or_null(background->id);
        out["background_title"] = or_null(background->title);
        out["background_is_image"] = background->is_image;
    }
    return out;
}

ordered_json to_json(const AudioCourseEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["title"] = entry.title;
    out["program"] = or_null(entry.program);
    out["background_id"] = or_null(entry.background_id);
    return out;
}

// Covers what clients may see of a channel. The launch's default background is kept by the manager
// outside CinemaState, so it reaches clients only when it is the current background.
ordered_json to_json(const CinemaState& state) {
    ordered_json out = ordered_json::object();
    // Enumerations are sent by name, so renaming a value in name_of changes what clients receive.
    out["state"] = name_of(state.state);
    out["current_video"] = entry_or_null(state.current_video);
    out["position_seconds"] = state.position_seconds;
    out["volume"] = state.volume;
    out["speed"] = state.speed;
    out["playlist_id"] = or_null(state.playlist_id);
    out["playlist_name"] = or_null(state.playlist_name);
    out["playlist_items"] = entries_or_null(state.playlist_items);
    out["playlist_index"] = or_null(state.playlist_index);
    out["playlist_waiting_remaining"] = or_null(state.playlist_waiting_remaining);
    out["current_background"] = entry_or_null(state.current_background);
    out["current_audio_course"] = entry_or_null(state.current_audio_course);
    out["audio_tracks"] = entries_or_null(state.audio_tracks);
    out["audio_track_index"] = or_null(state.audio_track_index);
    out["audio_playing"] = state.audio_playing;
    out["audio_position_seconds"] = state.audio_position_seconds;
    out["audio_chain_mode"] = name_of(state.audio_chain_mode);
    out["audio_chain_timer_seconds"] = state.audio_chain_timer_seconds;
    out["audio_chain_wait_remaining"] = or_null(state.audio_chain_wait_remaining);
    return out;
}

}  // namespace zorvel::live
