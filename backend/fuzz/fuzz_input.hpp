#pragma once
//! What every fuzz entry point shares: the input as text, and as a file for readers that take a
//! path. The file lives in memory (memfd) so that millions of runs never touch the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zorvel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// The input as a file that exists for the lifetime of this object, named by a path.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) {
        fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("memfd_create failed");
        for (std::size_t written = 0; written < bytes.size();) {
            const auto n = ::write(fd_, bytes.data() + written, bytes.size() - written);
            if (n <= 0) throw std::runtime_error("memfd write failed");
            written += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

/// Splits the input in two at the first occurrence of `separator`: a header chosen by the fuzzer
/// (a boundary, a file size) and the rest. Without the separator, the header is empty.
inline std::pair<std::string_view, std::string_view> split_first(std::string_view input, char separator) {
    const auto at = input.find(separator);
    if (at == std::string_view::npos) return {{}, input};
    return {input.substr(0, at), input.substr(at + 1)};
}

}  // namespace zorvel::fuzz

/// Any failure a fuzz entry point checks for itself: aborts, so that libFuzzer and the seed replay
/// both report it with the input that caused it.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
