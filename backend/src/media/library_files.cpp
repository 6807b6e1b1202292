#include "media/library_files.hpp"

#include "core/config/library_paths.hpp"
#include "core/streaming/not_found_messages.hpp"
#include "media/watched/size_settling.hpp"
#include "platform/http/http_types.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace zorvel::media {

namespace fs = std::filesystem;

void move_file(const fs::path& from, const fs::path& to) {
    if (fs::exists(fs::symlink_status(to))) {
        throw fs::filesystem_error("cannot move", from, to, std::make_error_code(std::errc::file_exists));
    }
    // A link dropped into a watched folder (or into a course folder) names a file elsewhere: renamed,
    // the link itself would enter the library, pointing outside it. Its content is imported instead,
    // and the link leaves; the file it named stays where it was.
    const bool link = fs::is_symlink(fs::symlink_status(from));
    if (!link) {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (!ec) return;
        if (ec != std::errc::cross_device_link) throw fs::filesystem_error("cannot move", from, to, ec);
    }
    try {
        fs::copy_file(from, to);
        fs::remove(from);
    } catch (...) {
        std::error_code ignored;
        if (fs::exists(from, ignored)) fs::remove(to, ignored);
        throw;
    }
}

void link_or_copy(const fs::path& from, const fs::path& to) {
    // A hard link to a symbolic link is that link again, pointing outside the library: what a link
    // names is copied, as move_file does.
    if (!fs::is_symlink(fs::symlink_status(from))) {
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
        if (!ec) return;
        if (ec == std::errc::file_exists || ec == std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("cannot place", from, to, ec);
    }
    // Another volume, or a file system without links.
    try {
        fs::copy_file(from, to);
    } catch (const fs::filesystem_error& e) {
        if (e.code() != std::errc::file_exists) {
            std::error_code ignored;
            fs::remove(to, ignored);
        }
        throw;
    }
}

std::string remove_if_present(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    return ec ? ec.message() : std::string();
}

fs::path library_file_or_404(std::string_view stored, const fs::path& folder, std::string_view what) {
    auto file = config::library_file(stored, folder, what);
    if (!file) throw http::HttpError(404, std::string(core::messages::FILE_OUTSIDE_LIBRARY));
    return *file;
}

bool wait_for_file_to_copy(const fs::path& file_path, int stable_secs, double timeout_secs) {
    using std::chrono::duration;
    using std::chrono::milliseconds;
    const auto start = std::chrono::steady_clock::now();
    SizeSettling settling({.stable_checks = stable_secs,
                           .interval = milliseconds(1000),
                           .unreadable_retry = milliseconds(500),
                           .timeout = std::chrono::duration_cast<milliseconds>(duration<double>(timeout_secs))});
    for (;;) {
        auto reading = SizeReading::of_file(file_path);
        // This wait also covers a file that does not exist yet.
        if (reading.state == SizeReading::State::gone) reading.state = SizeReading::State::unreadable;
        const auto next = settling.feed(
            reading, std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start));
        if (next.outcome) return *next.outcome == SettleOutcome::settled;
        std::this_thread::sleep_for(next.wait);
    }
}

}  // namespace zorvel::media
