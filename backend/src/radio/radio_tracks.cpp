/*
 * Converts the store's track records into the entries the radio order holds. The playlist, library
 * and single-track lookups read through the caller's session and all end in radio_track_entry, so
 * the cover rule lives in one place.
 */
#include "radio/radio_tracks.hpp"

#include "core/store/radio_playlist_store.hpp"

#include <string>

namespace zorvel::radio {

// The entry carries a URL built from the id, never the stored path: track 12 with a cover gets
// "/radio/tracks/12/cover".
RadioTrackEntry radio_track_entry(const store::RadioTrackInfo& track) {
    return {.id = track.id,
            .title = track.title,
            .artist = track.artist,
            .album = track.album,
            .duration_seconds = track.duration_seconds,
            // An empty path names no file: no cover to serve.
            .cover_url = track.cover_path && !track.cover_path->empty()
                             ? std::optional("/radio/tracks/" + std::to_string(track.id) + "/cover")
                             : std::nullopt};
}

std::vector<RadioTrackEntry> radio_track_entries(const std::vector<store::RadioTrackInfo>& tracks) {
    std::vector<RadioTrackEntry> entries;
    entries.reserve(tracks.size());
    for (const auto& track : tracks) entries.push_back(radio_track_entry(track));
    return entries;
}

// Keeps the sequence the store answers in; a track listed twice yields two entries.
std::vector<RadioTrackEntry> playlist_track_entries(db::Session& session, std::int64_t playlist_id) {
    std::vector<RadioTrackEntry> entries;
    for (const auto& item : store::radio_playlist_items(session, playlist_id)) entries.push_back(radio_track_entry(item.track));
    return entries;
}

std::vector<RadioTrackEntry> library_track_entries(db::Session& session) {
    return radio_track_entries(store::radio_tracks_by_id(session));
}

std::optional<RadioTrackEntry> find_track_entry(db::Session& session, std::int64_t track_id) {
    const auto track = store::find_radio_track_info(session, track_id);
    // An unknown id gives nullopt, leaving the caller to decide what a missing track means.
    if (!track) return std::nullopt;
    return radio_track_entry(*track);
}

}  // namespace zorvel::radio
