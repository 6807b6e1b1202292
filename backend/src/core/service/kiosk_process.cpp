/*
 * Lists the process names from /proc and compares them with the known browser prefixes to give a
 * three-way status.
 */
#include "core/service/kiosk_process.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace zorvel::core {

bool is_kiosk_process_name(std::string_view name) {
    std::string lowered(name);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of accented letters can give.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Searching backwards from position 0 tests the start only. Linux cuts comm to 15 characters,
    // so "chromium-browser" reads "chromium-browse" and matches through "chromium".
    return std::any_of(std::begin(KIOSK_PROCESS_NAMES), std::end(KIOSK_PROCESS_NAMES),
                       [&](std::string_view prefix) { return lowered.rfind(prefix, 0) == 0; });
}

std::optional<std::vector<std::string>> list_process_names() {
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc", ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : it) {
        const auto pid = entry.path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        // A process may end between the listing and this read; it is then skipped.
        if (comm && std::getline(comm, name)) names.push_back(std::move(name));
    }
    return names;
}

std::string kiosk_process_status(const std::optional<std::vector<std::string>>& names) {
    if (!names) return "unknown";
    return std::any_of(names->begin(), names->end(), is_kiosk_process_name) ? "ok" : "down";
}

}  // namespace zorvel::core
