#pragma once
//! The HTTP routes of the radio library (/api/radio), radio playlists (/api/radio/playlists) and
//! announcements with their rules (/api/radio/announcements, /api/radio/announcement-rules).

#include "core/config/settings.hpp"
#include "core/db/engine.hpp"
#include "media/import_jobs.hpp"
#include "media/media_tools.hpp"
#include "platform/http/router.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorvel::media {

struct RadioRouteDeps {
    const config::Settings& settings;
    std::shared_ptr<db::Engine> engine;
    ImportJobRegistry& jobs;
    /// Queues work on the import pool of audio and radio files.
    std::function<void(std::function<void()>)> run_on_io;
    /// A copy of the radio state; called on the event loop, which owns it.
    std::function<nlohmann::ordered_json()> radio_snapshot;
    /// Starts the announcement over the music ("duck"); called from a worker, it reaches the loop itself.
    std::function<void(std::int64_t id, const std::string& description)> play_announcement;
    /// Tells the announcement timer that the rules were written; called from a worker, it reaches the
    /// loop itself.
    std::function<void()> announcement_rules_changed;
    /// Where the cover upload runs: the lane of the routes that process images, where it waits for the
    /// image tool without holding an HTTP worker. None: the worker pool (tests without the service).
    std::optional<boost::asio::any_io_executor> image_lane = {};
    MediaTools tools = {};
};

void add_radio_library_routes(http::RouteGroup& group, const RadioRouteDeps& deps);
void add_radio_playlist_routes(http::RouteGroup& group, std::shared_ptr<db::Engine> engine);
void add_radio_announcement_routes(http::RouteGroup& group, const RadioRouteDeps& deps);

}  // namespace zorvel::media
