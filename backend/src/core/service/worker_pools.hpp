#pragma once
//! The shared pools: one thread for transcoding work, two for the imports that mostly probe and copy
//! files, the database work of the event loop's tasks, and the lane of the routes that process images.

#include "core/service/import_pool.hpp"

#include <boost/asio/thread_pool.hpp>

namespace zorvel::core {

struct WorkerPools {
    /// Videos, backgrounds and normalisations: one at a time, uploads before watched-folder drops.
    ImportPool ffmpeg_executor{1};
    /// Audio courses, radio tracks and announcements, two at a time, uploads first as above.
    ImportPool io_executor{2};
    /// WebSocket commands and timer jobs wait on SQLite here, never on the loop; several threads, so that
    /// a command held by a write lock does not hold up another connection's lookups.
    boost::asio::thread_pool database{4};
    /// Requests that process an image (logo, radio cover) wait here for the one image tool that runs at a
    /// time, holding no HTTP worker meanwhile: a burst of them never keeps the other routes waiting.
    boost::asio::thread_pool image_requests{1};
};

}  // namespace zorvel::core
