#pragma once
//! The HTTP routes of audio courses (/api/audio) and audio playlists (/api/audio-playlists).

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "media/import_jobs.hpp"
#include "media/media_tools.hpp"
#include "platform/http/router.hpp"

#include <functional>
#include <memory>

namespace zorvel::media {

struct AudioRouteDeps {
    const config::Settings& settings;
    std::shared_ptr<db::Engine> engine;
    ImportJobRegistry& jobs;
    /// Queues work on the import pool of audio and radio files (not the transcoding thread).
    std::function<void(std::function<void()>)> run_on_io;
    MediaTools tools = {};
};

void add_audio_course_routes(http::RouteGroup& group, const AudioRouteDeps& deps);
void add_audio_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine);

}  // namespace zorvel::media
