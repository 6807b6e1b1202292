#pragma once
//! Whether a kiosk browser runs on this machine, by the names of its processes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvel::core {

/// Process names of kiosk browsers, matched as prefixes of the lower-cased process name.
inline constexpr std::string_view KIOSK_PROCESS_NAMES[] = {"chromium", "chromium-browser", "chrome", "msedge",
                                                           "google chrome"};

bool is_kiosk_process_name(std::string_view name);

/// The names of the machine's processes, or nullopt when they cannot be listed.
std::optional<std::vector<std::string>> list_process_names();

/// "ok", "down" or "unknown" (the processes could not be listed).
std::string kiosk_process_status(const std::optional<std::vector<std::string>>& names);

}  // namespace zorvel::core
