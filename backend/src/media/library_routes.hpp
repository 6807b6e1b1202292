#pragma once
//! The HTTP routes of the media library: videos, backgrounds, video playlists and import jobs.

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "media/import_jobs.hpp"
#include "media/media_tools.hpp"
#include "platform/http/router.hpp"

#include <functional>
#include <memory>

namespace zorvel::media {

/// What the library routes share with the rest of the service.
struct LibraryRouteDeps {
    config::Settings& settings;
    std::shared_ptr<db::Engine> engine;
    ImportJobRegistry& jobs;
    /// Queues work on the single transcoding thread (imports and normalisations, one at a time).
    std::function<void(std::function<void()>)> run_on_ffmpeg;
    MediaTools tools = {};
};

void add_video_routes(http::RouteGroup& group, const LibraryRouteDeps& deps);
void add_background_routes(http::RouteGroup& group, const LibraryRouteDeps& deps);
void add_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine);
void add_import_job_routes(http::RouteGroup& group, ImportJobRegistry& jobs);

}  // namespace zorvel::media
