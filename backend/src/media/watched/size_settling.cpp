/*
 * Measures a file or folder and decides from successive readings whether it has stopped growing.
 * Measuring problems become states, and feed() turns each reading into an outcome or a wait before
 * the next. The caller supplies the elapsed time and needs one SizeSettling per entry, as it
 * remembers the last size.
 */
#include "media/watched/size_settling.hpp"

namespace zorvel::media {

namespace fs = std::filesystem;

SizeReading SizeReading::of_file(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::exists(status)) return {State::gone};
    const auto size = fs::file_size(file, ec);
    if (ec) return {State::unreadable};
    return {State::present, size};
}

SizeReading SizeReading::of_folder(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {State::gone};
    std::uintmax_t total = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(".")) continue;
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec)) continue;
        const auto size = it->file_size(entry_ec);
        // One unreadable file voids the whole sum: leaving it out would let a partial total pass
        // for a stable size.
        if (entry_ec) return {State::unreadable};
        total += size;
    }
    if (ec) return {State::unreadable};
    return {State::present, total};
}

SizeSettling::Next SizeSettling::feed(const SizeReading& reading, std::chrono::milliseconds elapsed) {
    if (elapsed >= rules_.timeout) return {SettleOutcome::timed_out};
    switch (reading.state) {
        case SizeReading::State::gone: return {SettleOutcome::gone};
        // The last size and the count are kept, so a failed reading does not restart the series.
        case SizeReading::State::unreadable: return {std::nullopt, rules_.unreadable_retry};
        case SizeReading::State::present: break;
    }
    const auto size = static_cast<std::intmax_t>(reading.size);
    // With stable_checks at 3, the readings 0, 500, 500, 500, 500 settle on the fifth: the first
    // two reset the count, the others bring it to 1, 2 and 3. An entry that stays empty runs into
    // the time-out.
    if (size == last_ && size > 0) {
        if (++stable_ >= rules_.stable_checks) return {SettleOutcome::settled};
    } else {
        last_ = size;
        stable_ = 0;
    }
    return {std::nullopt, rules_.interval};
}

}  // namespace zorvel::media
