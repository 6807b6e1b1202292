#pragma once
//! The media library's share of the service: its route groups, the start-up reconciliation and the
//! watched folders.

#include "core/service/assembly.hpp"
#include "media/audio/audio_routes.hpp"
#include "media/library_routes.hpp"
#include "media/radio/radio_routes.hpp"
#include "media/watched/watched_folders.hpp"

namespace zorvel::media {

struct LibraryParts {
    LibraryRouteDeps videos;  // videos and backgrounds
    AudioRouteDeps audio;
    RadioRouteDeps radio;
    WatchedFolders& watched;
};

/// Groups videos, playlists, backgrounds, audio, audio playlists, radio, radio playlists, radio
/// announcements and import jobs; start steps reconcile_orphaned_media and start_watcher; stop step
/// stop_watcher.
void attach_library(core::Assembly& assembly, const LibraryParts& parts);

}  // namespace zorvel::media
