#pragma once
//! The radio library's answers: tracks with their tags.

#include "core/db/session.hpp"
#include "platform/http/json_text_writer.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::media {

/// The columns `write_radio_track` reads, for the queries that feed it (`t` is `radio_tracks`):
/// reading no more than these keeps a listing of the whole library from copying paths and dates
/// it never shows.
inline constexpr const char* kRadioTrackColumns =
    "t.id, t.title, t.artist, t.album, t.album_artist, t.track_number, t.disc_number, t.year, t.genre, "
    "t.duration_seconds, t.cover_path";

/// Writes the RadioTrackResponse of a `radio_tracks` row, with its tag names sorted by code point.
void write_radio_track(http::JsonTextWriter& out, const db::Row& row, std::vector<std::string> tags);

/// RadioTrackResponse of one track, or none when it does not exist.
std::optional<nlohmann::ordered_json> find_radio_track_json(db::Session& session, std::int64_t id);

}  // namespace zorvel::media
