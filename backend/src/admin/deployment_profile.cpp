/*
 * Derives the deployment profile and system name from the host; an OS other than "windows" or
 * "macos" counts as Linux.
 */
#include "admin/deployment_profile.hpp"

namespace zorvel::admin {

std::string get_deployment_profile(const HostEnvironment& host) {
    if (host.os == "windows") return PROFILE_WINDOWS;
    if (host.os == "macos") return PROFILE_MACOS;
    std::error_code ec;
    const bool wrapper = std::filesystem::exists(host.uninstall_wrapper, ec);
    const bool sudoers = std::filesystem::exists(host.sudoers_file, ec);
    // One file alone, or an error while looking, gives the desktop profile.
    return wrapper && sudoers ? PROFILE_LINUX_HEADLESS : PROFILE_LINUX_DESKTOP;
}

std::string system_name(const HostEnvironment& host) {
    if (host.os == "windows") return "Windows";
    if (host.os == "macos") return "Darwin";
    return "Linux";
}

}  // namespace zorvel::admin
