#pragma once
//! The shared pools: one thread for transcoding work, two for the imports that mostly probe and copy
//! files, and the database work of the event loop's tasks.

#include <boost/asio/thread_pool.hpp>

namespace zorvel::core {

struct WorkerPools {
    boost::asio::thread_pool ffmpeg_executor{1};
    boost::asio::thread_pool io_executor{2};
    /// WebSocket commands and timer jobs wait on SQLite here, never on the loop; several threads, so that
    /// a command held by a write lock does not hold up another connection's lookups.
    boost::asio::thread_pool database{4};
};

}  // namespace zorvel::core
