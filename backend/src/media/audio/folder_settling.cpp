#include "media/audio/folder_settling.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace zorvel::media {

namespace fs = std::filesystem;

SettleClock SettleClock::steady() {
    return {[] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            },
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }};
}

namespace {

// Total size and count of the visible regular files directly inside; none when unreadable.
std::optional<std::pair<std::uintmax_t, int>> visible_total(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    std::uintmax_t total = 0;
    int count = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(".")) continue;
        if (!it->is_regular_file(ec) || ec) continue;
        const auto size = it->file_size(ec);
        if (ec) return std::nullopt;
        total += size;
        ++count;
    }
    if (ec) return std::nullopt;
    return std::make_pair(total, count);
}

}  // namespace

bool wait_for_folder_to_stabilize(const fs::path& dir, int stable_secs, double timeout, const SettleClock& clock) {
    const double start = clock.now();
    std::optional<std::uintmax_t> last;
    int stable = 0;
    while (clock.now() - start < timeout) {
        const auto seen = visible_total(dir);
        if (!seen) {
            clock.sleep(0.5);
            continue;
        }
        const auto [total, count] = *seen;
        if (last && total == *last && total > 0 && count > 0) {
            if (++stable >= stable_secs) return true;
        } else {
            last = total;
            stable = 0;
        }
        clock.sleep(1.0);
    }
    return false;
}

}  // namespace zorvel::media
