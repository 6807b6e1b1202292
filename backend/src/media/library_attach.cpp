/*
 * Hooks the media library into the service: the route groups are filled from the parts the caller
 * hands over, then the reconciliation and the folder watcher are registered as start steps, and
 * the watcher's end as a stop step.
 */
#include "media/library_attach.hpp"

#include "media/reconcile.hpp"

namespace zorvel::media {

using core::StepThread;

void attach_library(core::Assembly& assembly, const LibraryParts& parts) {
    add_video_routes(assembly.group("videos"), parts.videos);
    add_playlist_routes(assembly.group("playlists"), parts.videos.engine);
    add_background_routes(assembly.group("backgrounds"), parts.videos);
    add_audio_course_routes(assembly.group("audio"), parts.audio);
    add_audio_playlist_routes(assembly.group("audio playlists"), parts.audio.engine);
    add_radio_library_routes(assembly.group("radio"), parts.radio);
    add_radio_playlist_routes(assembly.group("radio playlists"), parts.radio.engine);
    add_radio_announcement_routes(assembly.group("radio announcements"), parts.radio);
    add_import_job_routes(assembly.group("import jobs"), parts.videos.jobs);

    // The step may run after `parts` is gone, so it holds the address of the Settings object that
    // `parts` refers to, which must still exist then, and its own shared_ptr to the engine.
    assembly.on_start("reconcile_orphaned_media", StepThread::workers,
                      [settings = &parts.videos.settings, engine = parts.videos.engine] {
                          reconcile_orphaned_media(*settings, engine);
                      });
    // The watcher's own threads report new files; starting and stopping them (a join) is no work
    // for the loop.
    assembly.on_start("start_watcher", StepThread::workers, [watched = &parts.watched] { watched->start_watcher(); });
    // Holds only the address of the watched folders, so they must outlive this step.
    assembly.on_stop("stop_watcher", StepThread::workers, [watched = &parts.watched] { watched->stop_watcher(); });
}

}  // namespace zorvel::media
