/*
 * Appends formatted lines to one open file and tracks its size in memory, so that sink_it_() can
 * decide on a rotation before each write without asking the file system.
 */
#include "platform/logging/rotating_file_sink.hpp"

#include <spdlog/common.h>

#include <system_error>

namespace zorvel::logging {

namespace fs = std::filesystem;

RotatingFileSink::RotatingFileSink(fs::path path, std::size_t max_bytes, std::size_t backups)
    : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
    open();
}

RotatingFileSink::~RotatingFileSink() {
    if (file_) std::fclose(file_);
}

void RotatingFileSink::open() {
    file_ = std::fopen(path_.c_str(), "abe");  // e: close-on-exec
    if (!file_) throw spdlog::spdlog_ex("impossible d'ouvrir " + path_.string(), errno);
    std::error_code ec;
    const auto existing = fs::file_size(path_, ec);
    // Append mode keeps earlier content, so counting resumes from the size on disk.
    size_ = ec ? 0 : static_cast<std::size_t>(existing);
}

void RotatingFileSink::rotate() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    if (backups_ > 0) {
        const auto numbered = [this](std::size_t n) { return fs::path(path_.string() + "." + std::to_string(n)); };
        fs::remove(numbered(backups_), ec);
        // Highest number first, so no rename overwrites a backup still to be moved: with 3
        // backups, .3 is removed, .2 becomes .3, then .1 becomes .2.
        for (std::size_t n = backups_; n > 1; --n) {
            if (fs::exists(numbered(n - 1), ec)) fs::rename(numbered(n - 1), numbered(n), ec);
        }
        fs::rename(path_, numbered(1), ec);
    } else {
        fs::remove(path_, ec);
    }
    open();
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // With a limit of 100, a 10-byte line rotates at size 90. An empty file takes any line,
    // however long.
    if (size_ > 0 && size_ + line.size() >= max_bytes_) rotate();
    if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += line.size();
    std::fflush(file_);
}

void RotatingFileSink::flush_() {
    if (file_) std::fflush(file_);
}

}  // namespace zorvel::logging
