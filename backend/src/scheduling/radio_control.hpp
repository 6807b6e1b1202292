#pragma once
//! What the scheduler asks of the radio, given to it by the application.

#include "core/store/radio_track_store.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvel::scheduling {

/// The radio state as the scheduler drives it, from the loop or from a worker: the application hands each
/// call to the loop, which owns the radio. A member left empty means the service has no radio, and the
/// launches that need it log an error and do nothing.
struct RadioControl {
    /// Whether the radio is idle (nothing loaded).
    std::function<bool()> idle;
    /// load_playlist of the radio: playlist id (null for the whole library), name, the tracks to play
    /// in order, shuffle (nullopt leaves it unchanged)
    /// and the repeat mode by the name clients know it by (the radio's own enumeration is the radio's).
    std::function<void(std::optional<std::int64_t> playlist_id, const std::string& name,
                       const std::vector<store::RadioTrackInfo>& tracks, std::optional<bool> shuffle, const std::string& repeat)>
        load_playlist;
    std::function<void()> stop;

    bool available() const { return idle && load_playlist && stop; }
};

}  // namespace zorvel::scheduling
