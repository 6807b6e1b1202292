#pragma once
//! The body shared by the video and audio playlist routes: a name and the complete item list,
//! checked member by member (422) before anything is read or written.

#include "platform/http/validation.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::media {

struct PlaylistItemInput {
    std::int64_t ref_id = 0;  // the video or audio track the item plays
    std::optional<std::int64_t> position;
    std::optional<std::int64_t> background_id;
};

struct PlaylistInput {
    std::string name;  // trimmed; may be empty (see require_playlist_name)
    std::vector<PlaylistItemInput> items;
};

/// The declared members: a required non-null text `name` and `items`, checked by parse_playlist_input.
http::BodySchema playlist_body_schema();

/// `ref_field` names the required id of each item ("video_id", "audio_track_id"); with
/// `with_background` each item may also carry a nullable "background_id".
PlaylistInput parse_playlist_input(const nlohmann::ordered_json& body, std::string_view ref_field,
                                   bool with_background);

/// 400 "Le nom de la playlist ne peut pas être vide" when the trimmed name is empty.
void require_playlist_name(const PlaylistInput& input);

/// A stored creation instant as the playlists show it: ISO 8601 without a zone designator.
std::string playlist_created_at_text(const std::string& stored);

}  // namespace zorvel::media
