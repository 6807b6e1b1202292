/*
 * Formats the current UTC time in two ways, for answers and for file names.
 */
#include "admin/time_stamps.hpp"

#include "core/db/time_text.hpp"

#include <chrono>
#include <ctime>

namespace zorvel::admin {

std::string iso_now_with_offset() {
    auto text = db::utc_now_text();  // "YYYY-MM-DD HH:MM:SS.ffffff"
    // Index 10 is the blank between date and time.
    text[10] = 'T';
    return text + "+00:00";
}

std::string utc_file_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    // gmtime_r fills the local struct, not a buffer shared between threads.
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace zorvel::admin
