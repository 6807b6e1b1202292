#pragma once
//! The video playlists: `playlists` and their `playlist_items`.

#include "core/db/session.hpp"

#include <cstdint>

namespace zorvel::store {

/// Takes a video out of every playlist, before the video itself goes.
void remove_video_from_playlists(db::Session& session, std::int64_t video_id);

}  // namespace zorvel::store
