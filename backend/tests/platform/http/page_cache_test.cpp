// Whether a file range is in the page cache, on a real file dropped from and read into the cache.
#include "platform/http/page_cache.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using zorvel::http::range_in_page_cache;

TEST(PageCache, TellsCachedRangesFromTheOthers) {
    zorvel::test::TempDir dir;
    const auto file = dir / "data.bin";
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    std::ofstream(file, std::ios::binary) << std::string(kSize, 'c');
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    EXPECT_FALSE(range_in_page_cache(fd, 0, kSize));
    EXPECT_TRUE(range_in_page_cache(fd, 0, 0));

    // Without read-ahead, a read caches exactly the pages it covers.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    constexpr std::size_t kAt = 1024 * 1024;
    constexpr std::size_t kRead = 64 * 1024;
    std::vector<char> chunk(kRead);
    ASSERT_EQ(::pread(fd, chunk.data(), chunk.size(), kAt), static_cast<ssize_t>(chunk.size()));
    if (::syscall(451, fd, nullptr, nullptr, 0) < 0 && errno == ENOSYS) {
        ::close(fd);
        GTEST_SKIP() << "this kernel cannot report the page cache (cachestat)";
    }
    EXPECT_TRUE(range_in_page_cache(fd, kAt, kRead));
    EXPECT_TRUE(range_in_page_cache(fd, kAt + 1000, 5000));  // pages cut at both ends
    EXPECT_FALSE(range_in_page_cache(fd, kAt + kRead - 10, 20));
    EXPECT_FALSE(range_in_page_cache(fd, 3 * kAt, 4096));
    EXPECT_FALSE(range_in_page_cache(fd, 0, kSize));
    ::close(fd);
}
