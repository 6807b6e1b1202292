#include "platform/http/page_cache.hpp"

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorvel::http {

namespace {

// cachestat(2), Linux 6.5; glibc 2.36 has neither the wrapper nor the number.
constexpr long kCachestat = 451;

struct CachestatRange {
    std::uint64_t off;
    std::uint64_t len;
};

struct Cachestat {
    std::uint64_t nr_cache;
    std::uint64_t nr_dirty;
    std::uint64_t nr_writeback;
    std::uint64_t nr_evicted;
    std::uint64_t nr_recently_evicted;
};

std::atomic<bool> unsupported{false};

}  // namespace

bool range_in_page_cache(int fd, std::uint64_t offset, std::uint64_t length) noexcept {
    if (length == 0) return true;
    if (unsupported.load(std::memory_order_relaxed)) return false;
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t first = offset / page;
    const std::uint64_t last = (offset + length - 1) / page;
    CachestatRange range{first * page, (last - first + 1) * page};
    Cachestat stat{};
    if (::syscall(kCachestat, fd, &range, &stat, 0) != 0) {
        if (errno == ENOSYS) unsupported.store(true, std::memory_order_relaxed);
        return false;
    }
    // Pages past the end of the file are never cached: the caller's range stays inside it.
    return stat.nr_cache >= last - first + 1;
}

}  // namespace zorvel::http
