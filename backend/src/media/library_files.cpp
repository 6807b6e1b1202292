#include "media/library_files.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace zorvel::media {

namespace fs = std::filesystem;

void move_file(const fs::path& from, const fs::path& to) {
    if (fs::exists(to)) {
        throw fs::filesystem_error("cannot move", from, to, std::make_error_code(std::errc::file_exists));
    }
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("cannot move", from, to, ec);
    try {
        fs::copy_file(from, to);
        fs::remove(from);
    } catch (...) {
        std::error_code ignored;
        if (fs::exists(from, ignored)) fs::remove(to, ignored);
        throw;
    }
}

std::string remove_if_present(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    return ec ? ec.message() : std::string();
}

bool wait_for_file_to_copy(const fs::path& file_path, int stable_secs, double timeout_secs) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(timeout_secs);
    std::intmax_t last_size = -1;
    int stable = 0;
    while (clock::now() < deadline) {
        std::error_code ec;
        const auto size = fs::file_size(file_path, ec);
        if (ec) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        const auto current = static_cast<std::intmax_t>(size);
        if (current == last_size && current > 0) {
            if (++stable >= stable_secs) return true;
        } else {
            last_size = current;
            stable = 0;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return false;
}

}  // namespace zorvel::media
