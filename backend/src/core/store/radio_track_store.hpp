#pragma once
//! The radio library: `radio_tracks`, `radio_tags` and the links between them (`radio_track_tags`).

#include "core/db/session.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::store {

struct RadioTrack {
    std::int64_t id = 0;
    std::string file_path{};
    std::string title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> album_artist{};
    std::optional<std::int64_t> track_number{};
    std::optional<std::int64_t> disc_number{};
    std::optional<std::int64_t> year{};
    std::optional<std::string> genre{};
    std::optional<double> duration_seconds{};
    std::optional<std::string> cover_path{};
    std::string cover_source{};  // db::radio_cover_source
    std::string source{};        // db::import_source
    std::string imported_at{};
};

/// What the pages and the radio state show of a track: reading no more than this keeps a listing
/// of the whole library from copying paths and dates it never shows.
struct RadioTrackInfo {
    std::int64_t id = 0;
    std::string title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> album_artist{};
    std::optional<std::int64_t> track_number{};
    std::optional<std::int64_t> disc_number{};
    std::optional<std::int64_t> year{};
    std::optional<std::string> genre{};
    std::optional<double> duration_seconds{};
    /// Where its cover is; the pages are only told whether there is one, the radio's entries link it
    /// only when the path names a file.
    std::optional<std::string> cover_path{};

    bool has_cover() const { return cover_path.has_value(); }
};

/// A track as its import records it.
struct NewRadioTrack {
    std::string file_path{};
    std::string title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> album_artist{};
    std::optional<std::int64_t> track_number{};
    std::optional<std::int64_t> disc_number{};
    std::optional<std::int64_t> year{};
    std::optional<std::string> genre{};
    std::optional<double> duration_seconds{};
    std::optional<std::string> cover_path{};
    std::string cover_source{};
    std::string source{};
};

/// Every filter is optional; the text ones match what a person typed.
struct RadioTrackFilter {
    std::optional<std::string> text{};    // inside the title, artist or album (LIKE: "%" and "_" stay wildcards)
    std::optional<std::string> artist{};  // the artist or the album artist
    std::optional<std::string> album{};
    std::optional<std::string> genre{};
    std::optional<std::string> tag{};     // a tag's name
};

/// The text columns a person edits (none for a blank value but the title, which is required).
enum class RadioTrackText { title, artist, album, album_artist, genre };
/// The number columns a person edits.
enum class RadioTrackNumber { track_number, disc_number, year };

struct RadioArtist {
    std::string name{};  // the album artist, else the artist
    std::int64_t track_count = 0;
    std::int64_t album_count = 0;
};

/// One track of an album, as the album listing groups them.
struct RadioAlbumTrack {
    std::int64_t id = 0;
    std::string album{};
    std::optional<std::string> album_artist{};
    std::optional<std::string> artist{};
    std::optional<std::int64_t> year{};
    bool has_cover = false;
};

struct RadioTag {
    std::int64_t id = 0;
    std::string name{};
    std::int64_t track_count = 0;
};

std::optional<RadioTrack> find_radio_track(db::Session& session, std::int64_t id);
bool radio_track_exists(db::Session& session, std::int64_t id);
std::optional<RadioTrackInfo> find_radio_track_info(db::Session& session, std::int64_t id);
/// By artist (the album artist first), album, disc, track number and title.
std::vector<RadioTrackInfo> list_radio_tracks(db::Session& session, const RadioTrackFilter& filter);
/// The whole library by id, as the radio plays it when no playlist is chosen.
std::vector<RadioTrackInfo> radio_tracks_by_id(db::Session& session);
/// The stored file and cover of a track, for streaming (the cover is none when the track has none).
std::optional<std::string> radio_track_file_path(db::Session& session, std::int64_t id);
std::optional<std::string> radio_track_cover_path(db::Session& session, std::int64_t id);
std::vector<std::string> radio_track_file_paths(db::Session& session);
std::vector<std::string> radio_track_cover_paths(db::Session& session);
/// Artists by name; tracks without artist left out.
std::vector<RadioArtist> list_radio_artists(db::Session& session);
/// The tracks that have an album, by disc and track number.
std::vector<RadioAlbumTrack> radio_album_tracks(db::Session& session);

/// The batch's tracks with one import time, in order; returns their ids.
std::vector<std::int64_t> insert_radio_tracks(db::Session& session, const std::vector<NewRadioTrack>& tracks);
void set_radio_track_text(db::Session& session, std::int64_t id, RadioTrackText column,
                          const std::optional<std::string>& value);
void set_radio_track_number(db::Session& session, std::int64_t id, RadioTrackNumber column,
                            std::optional<std::int64_t> value);
void set_radio_track_cover(db::Session& session, std::int64_t id, const std::string& cover_path,
                           std::string_view cover_source);
/// The track, its tag links and its places in the radio playlists.
void delete_radio_track(db::Session& session, std::int64_t id);

/// Tag names per track id, each list in no particular order.
std::map<std::int64_t, std::vector<std::string>> radio_track_tag_names(db::Session& session);
std::vector<std::string> radio_track_tag_names(db::Session& session, std::int64_t track_id);
/// The links of a track become exactly these tags.
void replace_radio_track_tags(db::Session& session, std::int64_t track_id, const std::vector<std::int64_t>& tag_ids);

/// By name, with the number of tracks each tags.
std::vector<RadioTag> list_radio_tags(db::Session& session);
bool radio_tag_exists(db::Session& session, std::int64_t id);
/// Whether another tag than `except_id` has this name.
bool radio_tag_name_taken(db::Session& session, const std::string& name, std::int64_t except_id);
/// The tag of that name, created when there is none: names are unique.
std::int64_t radio_tag_for_name(db::Session& session, const std::string& name);
std::int64_t insert_radio_tag(db::Session& session, const std::string& name);
void rename_radio_tag(db::Session& session, std::int64_t id, const std::string& name);
/// The tag and its links.
void delete_radio_tag(db::Session& session, std::int64_t id);

/// The SELECT list radio_track_info_from_row reads (`t` is `radio_tracks`), for the stores that join.
inline constexpr const char* RADIO_TRACK_INFO_COLUMNS =
    "t.id, t.title, t.artist, t.album, t.album_artist, t.track_number, t.disc_number, t.year, t.genre, "
    "t.duration_seconds, t.cover_path";
RadioTrackInfo radio_track_info_from_row(const db::Row& row);

}  // namespace zorvel::store
