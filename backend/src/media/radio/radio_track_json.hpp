#pragma once
//! The radio library's answers: tracks with their tags.

#include "core/db/session.hpp"
#include "core/store/radio_track_store.hpp"
#include "platform/http/json_text_writer.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::media {

/// Writes the RadioTrackResponse of a track, with its tag names sorted by code point.
void write_radio_track(http::JsonTextWriter& out, const store::RadioTrackInfo& track, std::vector<std::string> tags);

/// RadioTrackResponse of one track, or none when it does not exist.
std::optional<nlohmann::ordered_json> find_radio_track_json(db::Session& session, std::int64_t id);

}  // namespace zorvel::media
