#pragma once
//! What the scheduler asks of the radio, given to it by the application.

#include "core/db/row.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorvel::scheduling {

/// The radio state as the scheduler drives it, from the loop or from a worker: the application hands each
/// call to the loop, which owns the radio. A member left empty means the service has no radio, and the
/// launches that need it log an error and do nothing.
struct RadioControl {
    /// The radio state's `state` ("idle", "playing", ...).
    std::function<std::string()> state;
    /// load_playlist of the radio: playlist id (null for the whole library), name, radio track
    /// entries, shuffle (nullopt leaves it unchanged) and repeat mode.
    std::function<void(std::optional<std::int64_t> playlist_id, const std::string& name,
                       const nlohmann::ordered_json& entries, std::optional<bool> shuffle, const std::string& repeat)>
        load_playlist;
    std::function<void()> stop;
    /// The radio track entry of a row of radio_tracks (every column of the table).
    std::function<nlohmann::ordered_json(const db::Row& track)> track_entry;

    bool available() const { return state && load_playlist && stop && track_entry; }
};

}  // namespace zorvel::scheduling
