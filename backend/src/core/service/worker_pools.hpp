#pragma once
//! The two shared pools that run imports: one thread for transcoding work, two for the imports
//! that mostly probe and copy files.

#include <boost/asio/thread_pool.hpp>

namespace zorvel::core {

struct WorkerPools {
    boost::asio::thread_pool ffmpeg_executor{1};
    boost::asio::thread_pool io_executor{2};
};

}  // namespace zorvel::core
