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

    std::vector<char> half(kSize / 2);
    ASSERT_EQ(::pread(fd, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
    if (::syscall(451, fd, nullptr, nullptr, 0) < 0 && errno == ENOSYS) {
        ::close(fd);
        GTEST_SKIP() << "this kernel cannot report the page cache (cachestat)";
    }
    EXPECT_TRUE(range_in_page_cache(fd, 0, kSize / 2));
    EXPECT_TRUE(range_in_page_cache(fd, 1000, 5000));  // pages cut at both ends
    EXPECT_FALSE(range_in_page_cache(fd, kSize / 2 - 10, 20));
    EXPECT_FALSE(range_in_page_cache(fd, 0, kSize));
    ::close(fd);
}
