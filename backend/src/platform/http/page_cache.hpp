#pragma once
//! Whether a file range sits in the page cache, so that reading it cannot wait on the disk.

#include <cstdint>

namespace zorvel::http {

/// True when every page of [offset, offset + length) of the open file is cached. False when some
/// page is not, or when the kernel cannot say (before Linux 6.5): the caller then reads off the loop.
bool range_in_page_cache(int fd, std::uint64_t offset, std::uint64_t length) noexcept;

}  // namespace zorvel::http
