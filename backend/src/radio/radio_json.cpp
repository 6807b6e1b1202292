/*
 * Turns the radio state and its entries into JSON objects. The state writer calls the entry
 * writers for the order, the current track and the announcement, so a track looks the same
 * wherever it appears. Enumerations go out as names. ordered_json keeps insertion order, so moving
 * an assignment moves the member in the message.
 */
#include "radio/radio_json.hpp"

#include "core/playback/json_values.hpp"

namespace zorvel::radio {

using core::entry_or_null;
using core::or_null;
using nlohmann::ordered_json;

// Each writer inserts the members in the order the clients read them.

ordered_json to_json(const RadioTrackEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["title"] = entry.title;
    out["artist"] = or_null(entry.artist);
    out["album"] = or_null(entry.album);
    out["duration_seconds"] = or_null(entry.duration_seconds);
    out["cover_url"] = or_null(entry.cover_url);
    return out;
}

ordered_json to_json(const AnnouncementEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["description"] = entry.description;
    out["mode"] = name_of(entry.mode);
    return out;
}

ordered_json to_json(const RadioState& state) {
    // The array is filled first and moved into place below, which spares a second copy of what may
    // be hundreds of entries.
    ordered_json order = ordered_json::array();
    for (const auto& entry : state.order) order.push_back(to_json(entry));
    ordered_json out = ordered_json::object();
    out["state"] = name_of(state.state);
    out["playlist_id"] = or_null(state.playlist_id);
    out["playlist_name"] = or_null(state.playlist_name);
    out["order"] = std::move(order);
    // An absent index is written as null, since 0 would point at the first entry.
    out["index"] = or_null(state.index);
    out["current_track"] = entry_or_null(state.current_track);
    out["position_seconds"] = state.position_seconds;
    out["duration_seconds"] = or_null(state.duration_seconds);
    out["volume"] = state.volume;
    out["shuffle"] = state.shuffle;
    out["repeat"] = name_of(state.repeat);
    out["playing"] = state.playing;
    out["crossfade_seconds"] = state.crossfade_seconds;
    out["current_announcement"] = entry_or_null(state.current_announcement);
    out["tracks_since_announcement"] = state.tracks_since_announcement;
    return out;
}

}  // namespace zorvel::radio
