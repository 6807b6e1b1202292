#pragma once
//! A range of a file sent as an answer's body with sendfile(2), without the loop ever waiting on
//! the disk.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zorvel::http {

struct FileSending {
    std::size_t chunk_size;                           // most one sendfile call offers
    std::chrono::steady_clock::duration stall_limit;  // a client that takes nothing for this long is dropped
    boost::asio::any_io_executor disk;                // where a read that may wait on the disk runs
};

/// Sends `length` bytes of the open file from `offset`. False when the client stalled or went
/// away, or when the file ended early: the connection then cannot be reused.
boost::asio::awaitable<bool> send_file(boost::beast::tcp_stream& stream, int fd, std::uint64_t offset,
                                       std::uint64_t length, const FileSending& how);

}  // namespace zorvel::http
